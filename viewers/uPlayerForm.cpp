#include "viewers/uPlayerForm.h"

TPlayerForm::TPlayerForm(QWidget* owner) : QWidget(owner, Qt::Window) {}
TPlayerForm::~TPlayerForm() = default;
