#include "platform/flash/RufflePlayer.h"

#include "platform/flash/JobCopies.h"

#include <QApplication>
#include <QBuffer>
#include <QChildEvent>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QMouseEvent>
#include <QPrinter>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
// Chromium inside Qt WebEngine frees some of its own objects with a sized
// delete of another size (its allocator does not mind); the address
// sanitizer would stop the program there. Everything else stays checked.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

namespace flash {

namespace {

constexpr const char* kScheme = "velmira";

// The engine log is asked for: the pages' requests and console messages,
// and the web engine's own, go to the console.
bool EngineLog() { return std::getenv("VELMIRA_ENGINE_LOG") != nullptr; }
// The page's placeholder of the nonce that its own scripts carry.
constexpr const char* kNoncePlaceholder = "VELMIRA-NONCE";
// The most that the fields of one call can hold, escaped (the page sends
// longer fields in pieces, see AppendPart).
constexpr qsizetype kMaxCallFields = qsizetype{1} << 26;

QString Q(const WideString& w) {
  return QString::fromUtf16(w.data(), static_cast<qsizetype>(w.size()));
}
WideString W(const QString& s) {
  return WideString(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size()));
}

std::map<int, QPointer<ruffle::Player>>& Players() {
  static std::map<int, QPointer<ruffle::Player>> players;
  return players;
}

class SchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

  void requestStarted(QWebEngineUrlRequestJob* job) override {
    // The players live on the GUI thread, and so does their serving.
    if (QThread::currentThread() != thread()) {
      QPointer<QWebEngineUrlRequestJob> guard(job);
      QMetaObject::invokeMethod(
          this, [this, guard] { if (guard) Dispatch(guard.data()); }, Qt::QueuedConnection);
      return;
    }
    Dispatch(job);
  }

  void Dispatch(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    if (EngineLog()) qInfo("engine: request %s", qUtf8Printable(url.path().left(200)));
    // velmira://player/engine/<file>: the engine's own files and our page;
    // velmira://player/<id>/content/<path>: a relative load of the movie;
    // velmira://player/<id>/<op>?<fields>: the page's calls.
    const QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (url.host() != QLatin1String("player") || parts.size() < 2) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    if (parts[0] == QLatin1String("engine")) {
      ServeEngineFile(job, parts);
      return;
    }
    const auto it = Players().find(parts[0].toInt());
    ruffle::Player* player = it == Players().end() ? nullptr : it->second.data();
    if (!player) {
      job->fail(QWebEngineUrlRequestJob::RequestDenied);
      return;
    }
    const QString op = parts[1];
    if (op == QLatin1String("content")) {
      ServeContent(job, *player, url);
      return;
    }
    if (parts.size() != 2) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    QString query = url.query(QUrl::FullyEncoded);
    if (op == QLatin1String("part")) {
      // One piece of a call's fields too long for one address.
      player->AppendPart(query);
      Reply(job, {});
      return;
    }
    if (query == QLatin1String("parts")) query = player->TakeParts();
    if (op == QLatin1String("movie") || op == QLatin1String("carrier")) {
      bool later = false;
      Reply(job, player->Serve(op, query, later));
      return;
    }
    // Everything else may run the host's handlers, which may open boxes
    // and windows: it runs from the GUI thread's message loop, and the
    // page waits for the reply.
    QPointer<QWebEngineUrlRequestJob> guard(job);
    player->ServeLater(op, query, [guard](QByteArray data) {
      if (guard) Reply(guard.data(), data);
    });
  }

  // A file of the engine's folder (checked against the pack at start), kept
  // in memory once read. The page gets a fresh nonce for its own scripts.
  static void ServeEngineFile(QWebEngineUrlRequestJob* job, const QStringList& parts) {
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
    static std::map<QString, QByteArray> files;
    const QString name = parts.size() == 2 ? parts[1] : QString();
    if (!plainName.match(name).hasMatch()) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    const QString path = QString::fromStdString(EngineFolder()) + QLatin1Char('/') + name;
    auto it = files.find(path);
    if (it == files.end()) {
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
      }
      it = files.emplace(path, file.readAll()).first;
    }
    QByteArray data = it->second;
    if (name == QLatin1String("player.html")) data.replace(kNoncePlaceholder, Nonce());
    Reply(job, data, MimeType(name));
  }

  static QByteArray Nonce() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
  }

  static QByteArray MimeType(const QString& name) {
    if (name.endsWith(QLatin1String(".html"))) return QByteArrayLiteral("text/html");
    if (name.endsWith(QLatin1String(".js"))) return QByteArrayLiteral("text/javascript");
    if (name.endsWith(QLatin1String(".wasm"))) return QByteArrayLiteral("application/wasm");
    return QByteArrayLiteral("application/octet-stream");
  }

  static void ServeContent(QWebEngineUrlRequestJob* job, ruffle::Player& player, const QUrl& url) {
    // What follows "/<id>/content/", as the movie wrote it.
    const QString path = url.path(QUrl::FullyDecoded);
    const QString marker = QStringLiteral("/content/");
    const auto at = path.indexOf(marker);
    const auto bytes = at < 0 ? std::nullopt : player.ReadContent(path.mid(at + marker.size()));
    if (!bytes) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    Reply(job, QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size())),
          QByteArrayLiteral("application/octet-stream"));
  }

  static void Reply(QWebEngineUrlRequestJob* job, const QByteArray& data,
                    const QByteArray& type = QByteArrayLiteral("text/plain")) {
    auto* buffer = new QBuffer(job);
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    job->reply(type, buffer);
  }
};

QPointer<QWebEngineProfile>& ProfileSlot() {
  static QPointer<QWebEngineProfile> profile;
  return profile;
}

// Every request of the pages: only the program's own scheme (the engine's
// files, the movies, the host's calls, the movie's relative loads) and the
// page's own in-memory data. Nothing reaches the network or a local file.
class RequestGuard final : public QWebEngineUrlRequestInterceptor {
public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QString scheme = info.requestUrl().scheme();
    const bool own = scheme == QLatin1String(kScheme) || scheme == QLatin1String("blob") || scheme == QLatin1String("data");
    if (!own) {
      if (EngineLog()) qInfo("engine: refused %s", qUtf8Printable(info.requestUrl().toString().left(200)));
      info.block(true);
    }
  }
};

QWebEngineProfile* Profile() {
  QPointer<QWebEngineProfile>& profile = ProfileSlot();
  if (!profile) {
    // Off the record: nothing of the pages is kept on disk.
    profile = new QWebEngineProfile(qApp);
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->installUrlSchemeHandler(kScheme, new SchemeHandler(profile));
    profile->setUrlRequestInterceptor(new RequestGuard(profile));
    QWebEngineSettings* s = profile->settings();
    s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, true);
  }
  return profile;
}

// The address of the page of a player.
QUrl PageUrl(int id) {
  QUrl page(QStringLiteral("%1://player/engine/player.html").arg(QLatin1String(kScheme)));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("id"), QString::number(id));
  page.setQuery(query);
  return page;
}

class PlayerPage final : public QWebEnginePage {
public:
  using QWebEnginePage::QWebEnginePage;

protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override {
    if (EngineLog())
      qInfo("engine[%d] %s:%d %s", static_cast<int>(level), qUtf8Printable(source), line, qUtf8Printable(message));
  }
  // The page is the player's and nothing else: the movie never navigates
  // it away and opens no frame, window or other program.
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    return isMainFrame && url.adjusted(QUrl::RemoveQuery) == PageUrl(0).adjusted(QUrl::RemoveQuery);
  }
};

// Adds a flag to those the web engine hands to Chromium, after the ones the
// user set himself, unless he set one of that name (the variable takes each
// flag once: a second --js-flags, say, would be lost).
void AppendChromiumFlag(const char* flag, const char* name) {
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (flags.contains(name)) return;
  if (!flags.isEmpty()) flags += ' ';
  flags += flag;
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

// The web engine's own chatter (Qt WebEngine's start-up dump, Chromium's
// errors about a display without a GPU) stays off the console unless the
// engine log is asked for; the program's real failures reach the user as
// its boxes. A user's QT_LOGGING_RULES still wins.
void QuietEngineConsole() {
  if (EngineLog()) return;
  QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false\n"
                                                  "qt.webenginecontext.debug=false"));
  AppendChromiumFlag("--log-level=3", "--log-level");
}

// How the pages are drawn and how the engine's code is compiled:
// - the program composes the pages' frames in software: on the machines the
//   book runs on (often without a usable GPU, or with a software OpenGL)
//   composing them through OpenGL cost far more than the movie itself, and a
//   still movie kept cores busy. Ruffle then draws with its canvas renderer,
//   as it does without WebGL anyway;
// - each page compiles the functions of Ruffle's WebAssembly module as they
//   are first called instead of the whole module as the page starts, so
//   that a window's movie comes sooner and its renderer holds less code.
void PrepareEngineSettings() {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  AppendChromiumFlag("--disable-gpu", "--disable-gpu");
  AppendChromiumFlag("--js-flags=--wasm-lazy-compilation", "--js-flags");
}

} // namespace

void PrepareApplication() {
#if defined(__SANITIZE_ADDRESS__)
  // The web engine loads the software OpenGL driver and unloads it at its
  // end; the driver's own allocations in its globals would look lost to the
  // leak checker then. Kept loaded to the end, they are reported as the
  // driver's (and the suppressions know it).
  for (const char* lib : {"libEGL_mesa.so.0", "libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                          "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"})
    dlopen(lib, RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
#endif
  if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  PrepareEngineSettings();
  static bool registered = false;
  if (registered) return;
  registered = true;
  QuietEngineConsole();
  QWebEngineUrlScheme scheme(kScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // The page's own origin: no access to local files, and its Content
  // Security Policy holds for the scheme as well.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

namespace ruffle {

bool Available() {
  const std::string folder = EngineFolder();
  return !folder.empty() && QFileInfo::exists(QString::fromStdString(folder) + QStringLiteral("/") + kEngineEntry) &&
         QFileInfo::exists(QString::fromStdString(folder) + QStringLiteral("/player.html"));
}

Player::Player(QWidget* parent, Host* host) : host_(host) {
  static int next = 0;
  id_ = ++next;
  Players()[id_] = this;
  auto* view = new QWebEngineView(parent);
  view->setPage(new PlayerPage(Profile(), view));
  view->setContextMenuPolicy(Qt::NoContextMenu);
  view->setMinimumSize(1, 1);
  view->installEventFilter(this);
  view_ = view;
  LoadPage();
}

QWebEngineView* Player::View() const { return static_cast<QWebEngineView*>(view_.data()); }

Player::~Player() {
  Players().erase(id_);
  if (view_) {
    view_->removeEventFilter(this);
    for (QObject* child : view_->children()) child->removeEventFilter(this);
  }
  delete view_.data();
  // The profile goes with the last page: the browser is shut down while the
  // application object is still fully there.
  if (Players().empty()) delete ProfileSlot().data();
}

QWidget* Player::Widget() const { return view_.data(); }

void Player::Load(PreparedMovie movie, std::uint32_t background) {
  movie_ = std::move(movie);
  background_ = background;
  if (EngineLog())
    qInfo("engine: movie of %zu bytes, scripted %d, synchronous %d", movie_.bytes.size(), movie_.scripted,
          movie_.synchronous);
  started_ = false;
  queued_.clear();
  answers_.clear();
  if (!view_) return;
  View()->page()->setBackgroundColor(QColor::fromRgb(static_cast<QRgb>(background & 0xFFFFFF)));
  playPending_ = true;
  if (pageUp_) Play();
}

void Player::LoadPage() {
  pageUp_ = false;
  TakeParts();
  // Our page, served with the engine's files from the program's scheme; it
  // learns its player from its address. It loads as the player is made, so
  // that Ruffle is up by the time the movie comes.
  View()->load(PageUrl(id_));
}

QString Player::BackgroundName() const {
  return QColor::fromRgb(static_cast<QRgb>(background_ & 0xFFFFFF)).name().mid(1);
}

void Player::Play() {
  playPending_ = false;
  View()->page()->runJavaScript(QStringLiteral("velmiraPlay('%1')").arg(BackgroundName()));
}

void Player::Unload() {
  const bool hadMovie = !movie_.bytes.empty();
  movie_ = PreparedMovie{};
  started_ = false;
  playPending_ = false;
  queued_.clear();
  if (view_ && hadMovie) LoadPage();  // a fresh page without the old movie
}

void Player::SetVariable(const WideString& name, const WideString& value) {
  if (calls_ > 0) {
    answers_.push_back(name);
    answers_.push_back(value);
    return;
  }
  queued_.push_back(name);
  queued_.push_back(value);
  Flush();
}

void Player::Flush() {
  if (!pageUp_ || !view_ || queued_.empty()) return;
  QJsonArray pairs;
  for (const auto& v : queued_) pairs.append(Q(v));
  queued_.clear();
  const QString json = QString::fromUtf8(QJsonDocument(pairs).toJson(QJsonDocument::Compact));
  View()->page()->runJavaScript(QStringLiteral("velmiraSet(%1)").arg(json));
}

std::optional<QString> Player::AskMovie(const WideString& name) {
  if (!view_ || !pageUp_ || !started_ || !movie_.scripted || calls_ > 0) return std::nullopt;
  struct State {
    bool done = false;
    QVariant value;
    QEventLoop loop;
  };
  auto state = std::make_shared<State>();
  QJsonArray arg{Q(name)};
  const QString json = QString::fromUtf8(QJsonDocument(arg).toJson(QJsonDocument::Compact));
  std::weak_ptr<State> weak = state;
  View()->page()->runJavaScript(QStringLiteral("velmiraGet(%1[0])").arg(json), [weak](const QVariant& v) {
    if (auto s = weak.lock()) {
      s->done = true;
      s->value = v;
      s->loop.quit();
    }
  });
  QTimer::singleShot(5000, &state->loop, &QEventLoop::quit);
  if (!state->done) state->loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (!state->done || !state->value.canConvert<QString>() || state->value.isNull()) return std::nullopt;
  const QString text = state->value.toString();
  if (!text.contains(QLatin1Char(':'))) return std::nullopt;
  return text;
}

std::optional<WideString> Player::GetVariable(const WideString& name) {
  const auto text = AskMovie(name);
  if (!text) return std::nullopt;
  const auto colon = text->indexOf(QLatin1Char(':'));
  if (text->left(colon) == QLatin1String("undefined")) return std::nullopt;
  return W(text->mid(colon + 1));
}

bool Player::Hears() {
  // Inside the movie's own call the answers travel back with the reply.
  if (calls_ > 0) return true;
  return AskMovie(u"exit").has_value();
}

void Player::SetContentReader(ContentReader reader) { contentReader_ = std::move(reader); }

std::optional<Bytes> Player::ReadContent(const QString& relative) const {
  if (!contentReader_) return std::nullopt;
  return contentReader_(relative.toStdString());
}

void Player::AppendPart(const QString& piece) {
  // A runaway page cannot fill the memory: past the limit the call gets no
  // fields at all (an empty command, which nothing serves).
  partsOverflow_ = partsOverflow_ || parts_.size() + piece.size() > kMaxCallFields;
  if (partsOverflow_) parts_.clear();
  else parts_ += piece;
}

QString Player::TakeParts() {
  partsOverflow_ = false;
  return std::exchange(parts_, QString());
}

QByteArray Player::Serve(const QString& op, const QString&, bool& replyLater) {
  replyLater = false;
  if (op == QLatin1String("movie"))
    return QByteArray(reinterpret_cast<const char*>(movie_.bytes.data()), static_cast<qsizetype>(movie_.bytes.size()));
  if (op == QLatin1String("carrier")) {
    static const Bytes carrier = CarrierMovie();
    return QByteArray(reinterpret_cast<const char*>(carrier.data()), static_cast<qsizetype>(carrier.size()));
  }
  return {};
}

void Player::ServeLater(const QString& op, const QString& query, std::function<void(QByteArray)> reply) {
  QTimer::singleShot(0, this, [this, op, query, reply = std::move(reply)] {
    const QUrlQuery fields(query);
    const auto field = [&](const char* key) { return fields.queryItemValue(QLatin1String(key), QUrl::FullyDecoded); };
    QPointer<Player> alive(this);
    if (op == QLatin1String("fs")) {
      ++calls_;
      const std::size_t mark = answers_.size();
      host_->FSCommand(W(field("c")), W(field("a")));
      if (!alive) {
        reply({});
        return;
      }
      --calls_;
      QJsonArray pairs;
      for (std::size_t i = mark; i < answers_.size(); ++i) pairs.append(Q(answers_[i]));
      answers_.resize(mark);
      const QByteArray json = QJsonDocument(pairs).toJson(QJsonDocument::Compact);
      if (EngineLog())
        qInfo("engine: fscommand %s -> %s", qUtf8Printable(field("c")), json.constData());
      reply(json);
    } else if (op == QLatin1String("call")) {
      ++calls_;
      const WideString answer = host_->FlashCall(W(field("r")));
      if (!alive) {
        reply({});
        return;
      }
      --calls_;
      reply(Q(answer).toUtf8());
    } else if (op == QLatin1String("started")) {
      // The page asks for its movie in this reply: a script run into the
      // page while it still waits for a reply can be lost.
      reply(PageStarted().toUtf8());
    } else if (op == QLatin1String("ready") || (op == QLatin1String("loaded") && !movie_.scripted)) {
      reply({});
      if (!started_) {
        started_ = true;
        host_->Started();
      }
    } else if (op == QLatin1String("print")) {
      reply({});
      host_->PrintRequested();
    } else {
      reply({});
    }
  });
}

QString Player::PageStarted() {
  pageUp_ = true;
  QString play;
  if (playPending_) {
    playPending_ = false;
    play = BackgroundName();
  }
  // Variables set before the page was up go in once the reply is through.
  QTimer::singleShot(0, this, [this] { Flush(); });
  return play;
}

bool Player::Print(QPrinter& printer) {
  if (!view_) return false;
  auto ok = std::make_shared<std::optional<bool>>();
  QEventLoop loop;
  const auto conn = connect(View(), &QWebEngineView::printFinished, &loop, [ok, &loop](bool success) {
    *ok = success;
    loop.quit();
  });
  // The view puts the copies into the job; the printer makes one of it.
  TJobCopiesPrinter job(printer);
  View()->print(&job);
  if (!ok->has_value()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  disconnect(conn);
  return ok->value_or(false);
}

bool Player::PrintToPdf(const QString& path) {
  if (!view_) return false;
  auto ok = std::make_shared<std::optional<bool>>();
  QEventLoop loop;
  const auto conn = connect(View()->page(), &QWebEnginePage::pdfPrintingFinished, &loop,
                            [ok, &loop](const QString&, bool success) {
                              *ok = success;
                              loop.quit();
                            });
  View()->page()->printToPdf(path);
  QTimer::singleShot(30000, &loop, &QEventLoop::quit);
  if (!ok->has_value()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  disconnect(conn);
  return ok->value_or(false);
}

void Player::WatchInput(QObject* child) {
  if (child && child->isWidgetType()) child->installEventFilter(this);
}

bool Player::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_ && event->type() == QEvent::ChildAdded) {
    WatchInput(static_cast<QChildEvent*>(event)->child());
    return false;
  }
  if (watched != view_ && watched->isWidgetType()) {
    // The view's input widget: the movie gets every event; the host hears
    // of left-button presses and moves with the button held.
    if (event->type() == QEvent::MouseButtonPress) {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() == Qt::LeftButton) {
        leftDown_ = true;
        const QPoint p = e->position().toPoint();
        QPointer<Player> alive(this);
        host_->MouseDown(p.x(), p.y());
        if (!alive) return true;
      }
    } else if (event->type() == QEvent::MouseMove) {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->buttons() & Qt::LeftButton) {
        const QPoint p = e->position().toPoint();
        QPointer<Player> alive(this);
        host_->MouseDrag(p.x(), p.y());
        if (!alive) return true;
      }
    } else if (event->type() == QEvent::MouseButtonRelease) {
      leftDown_ = false;
    }
  }
  return false;
}

} // namespace ruffle
} // namespace flash
