// The splash window: the title picture for the first two seconds of a start.
#pragma once

#include <QElapsedTimer>
#include <QWidget>

class QLabel;
class QTimer;

class TSplashForm : public QWidget {
  Q_OBJECT
public:
  explicit TSplashForm(QWidget* parent = nullptr);

  static constexpr int kInterval = 2000;  // ms

  // The timer fires once, 2000 ms after the window was made (never sooner).
  bool TimerEnabled() const { return timerEnabled_; }

private:
  void TimerTimer();

  QLabel* Splash = nullptr;
  QTimer* Timer = nullptr;
  QElapsedTimer shown_;
  bool timerEnabled_ = true;
};

extern TSplashForm* SplashForm;
