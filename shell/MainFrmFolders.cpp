// The personal folder commands of the menu movie.
#include "shell/MainFrm.h"

void TMainForm::CmdSaveFile(Command&) {}
void TMainForm::CmdSaveTestToHtml(Command&) {}
void TMainForm::CmdGetUsersFiles(Command&) {}
