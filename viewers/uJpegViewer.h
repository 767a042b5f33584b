// The picture view engine of the picture window.
#pragma once

class TJpegViewer {
public:
  ~TJpegViewer();
};
