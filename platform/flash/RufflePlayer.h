// The player engine of the program: Ruffle (a Flash Player written in Rust,
// its web build) in a Qt WebEngine view. One page per player, all pages in
// one off-the-record profile; the page talks to the host through the
// "velmira:" URL scheme, whose handler runs on the GUI thread.
//
// Every call the movie makes to the host (fscommand, external-interface
// call) is a synchronous request of the page: the movie waits while the
// host serves it, and variables the host sets meanwhile are handed back
// with the reply. Movies of script version 8 and later (ActionScript 1/2)
// get a short script of ours at the start of frame 1 (RuffleMovie.h) that
// gives the host its ways into the movie; for other movies the host can
// only hear their commands.
#pragma once

#include "platform/Text.h"
#include "platform/flash/Engine.h"
#include "platform/flash/RuffleMovie.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPrinter;
class QWebEngineView;
class QWidget;

namespace flash {

namespace ruffle {

// True when the engine's files are in EngineFolder() (the pack was handed over).
bool Available();

class Host {
public:
  virtual void FSCommand(const WideString& command, const WideString& args) = 0;
  virtual WideString FlashCall(const WideString& request) = 0;
  // Frame 1 of the movie has run.
  virtual void Started() = 0;
  virtual void MouseDown(int x, int y) = 0;
  virtual void MouseDrag(int x, int y) = 0;
  virtual void PrintRequested() = 0;

protected:
  ~Host() = default;
};

class Player final : public QObject {
  Q_OBJECT
public:
  Player(QWidget* parent, Host* host);
  ~Player() override;

  QWidget* Widget() const;
  int Id() const { return id_; }

  void Load(PreparedMovie movie, std::uint32_t background);
  void Unload();

  // Sets a root variable: inside a call of this movie it travels back with
  // the reply; otherwise it goes to the movie at once (queued until the
  // movie can take it).
  void SetVariable(const WideString& name, const WideString& value);
  // The text of a root variable; nothing when it does not exist or the
  // movie cannot answer (its own call is in progress, or it is no
  // ActionScript 1/2 movie of version 8 or later).
  std::optional<WideString> GetVariable(const WideString& name);
  // The movie takes variables set from outside: its scripts run and answer
  // (a movie of another kind, one not loaded, or one whose scripts the
  // engine stopped, does not).
  bool Hears();

  // Relative loads of the movie: the bytes of the file at the relative path
  // (UTF-8, as the movie wrote it), or nothing. Without a reader the movie
  // loads nothing relative.
  using ContentReader = std::function<std::optional<Bytes>(const std::string& relative)>;
  void SetContentReader(ContentReader reader);
  std::optional<Bytes> ReadContent(const QString& relative) const;

  // Fields of a call too long for one request come in pieces first; the
  // call then takes them.
  void AppendPart(const QString& piece);
  QString TakeParts();

  // Prints what the view shows; false when the printer could not be used.
  bool Print(QPrinter& printer);
  // Writes what the view shows as a PDF file; false on failure.
  bool PrintToPdf(const QString& path);

  bool Started() const { return started_; }
  bool Scripted() const { return movie_.scripted; }

  // The scheme handler's entry: one request of this player's page.
  QByteArray Serve(const QString& op, const QString& query, bool& replyLater);
  void ServeLater(const QString& op, const QString& query, std::function<void(QByteArray)> reply);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void LoadPage();
  void Play();
  // The movie's answer to a read of the variable ("type:value"), or nothing.
  std::optional<QString> AskMovie(const WideString& name);
  // The page is up: answers the background colour of a movie waiting to be
  // played (the page then plays it), or an empty text.
  QString PageStarted();
  QString BackgroundName() const;
  void Flush();
  void WatchInput(QObject* child);

  int id_;
  Host* host_;
  // The view as a plain widget: it is compared with while it is being
  // destroyed (its events pass the filter), when it is a QWebEngineView no
  // more. View() for the rest.
  QPointer<QWidget> view_;
  QWebEngineView* View() const;
  PreparedMovie movie_;
  std::uint32_t background_ = 0xFFFFFF;
  bool pageUp_ = false;      // the page's script runs: it can be called
  bool started_ = false;     // the movie's frame 1 has run
  bool playPending_ = false; // a movie waits for the page to be up
  int calls_ = 0;            // calls of the movie in progress
  std::vector<WideString> answers_;  // name, value, ... set during a call
  std::vector<WideString> queued_;   // name, value, ... for the movie when it can take them
  bool leftDown_ = false;
  ContentReader contentReader_;
  QString parts_;  // pieces of the fields of the call to come
  bool partsOverflow_ = false;
};

} // namespace ruffle
} // namespace flash
