// Draws the splash picture (534 by 368: the book's title on a calm
// background) and writes it as a JPEG file.
#include "platform/jpeg/Jpeg.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmira-make-splash OUT.jpg\n");
    return 2;
  }
  // Text drawing needs the application object's font database, so it exists before the painter
  // does.
  QGuiApplication app(argc, argv);
  QImage image(534, 368, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient sky(0, 0, 0, 368);
  sky.setColorAt(0.0, QColor(0x1d, 0x4e, 0x89));
  sky.setColorAt(1.0, QColor(0x9c, 0xc3, 0xe6));
  p.fillRect(image.rect(), sky);
  p.setPen(QColor(0xff, 0xff, 0xff));
  QFont title(QStringLiteral("DejaVu Serif"));
  // Pixel sizes, unlike point sizes, do not depend on the screen's resolution, so the text keeps
  // fitting its rectangles.
  title.setPixelSize(64);
  title.setBold(true);
  p.setFont(title);
  p.drawText(QRect(0, 90, 534, 110), Qt::AlignCenter, QString::fromUtf8("Вельмира"));
  QFont sub(QStringLiteral("DejaVu Sans"));
  sub.setPixelSize(22);
  p.setFont(sub);
  p.drawText(QRect(0, 210, 534, 40), Qt::AlignCenter, QString::fromUtf8("Интерактивный учебник"));
  // Ends the painting before the encoder reads the image's pixels.
  p.end();

  std::vector<std::uint8_t> bytes;
  if (!jpeg::Encode(image, 90, bytes)) {
    std::fprintf(stderr, "velmira-make-splash: encoding failed\n");
    return 1;
  }
  FILE* f = std::fopen(argv[1], "wb");
  // The tests run in this order: a failed open skips the write, and fclose comes last because
  // buffered bytes may reach the disk only then.
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "velmira-make-splash: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
