#include "shell/SplashFrm.h"

#include "platform/jpeg/Jpeg.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

TSplashForm* SplashForm = nullptr;

TSplashForm::TSplashForm(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("SplashForm"));
  setFixedSize(266, 171);
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Splash = new QLabel(this);
  Splash->setScaledContents(true);  // the 534 by 368 picture, stretched to the window
  layout->addWidget(Splash);
  QFile picture(QStringLiteral(":/splash.jpg"));
  if (picture.open(QIODevice::ReadOnly)) {
    const QByteArray bytes = picture.readAll();
    if (auto image = jpeg::Decode(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                  static_cast<std::size_t>(bytes.size())))
      Splash->setPixmap(QPixmap::fromImage(*image));
  }

  // The two seconds are a least time: a precise timer, and a timer that
  // still fires early is started again for the rest.
  Timer = new QTimer(this);
  Timer->setTimerType(Qt::PreciseTimer);
  Timer->setInterval(kInterval);
  Timer->setSingleShot(true);
  connect(Timer, &QTimer::timeout, this, &TSplashForm::TimerTimer);
  shown_.start();
  Timer->start();
}

void TSplashForm::TimerTimer() {
  if (const qint64 rest = kInterval - shown_.elapsed(); rest > 0) {
    Timer->start(static_cast<int>(rest));
    return;
  }
  Timer->stop();
  timerEnabled_ = false;
}
