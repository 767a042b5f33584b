#include "viewers/uJpegViewer.h"

TJpegViewer::~TJpegViewer() = default;
