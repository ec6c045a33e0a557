/*
 * Answers the web view's requests for the program's scheme from memory. A request is checked for
 * method and host, its path is mapped to Qt's channel script or to a file from the context, and
 * the bytes go back through a buffer tied to the job. Registering the scheme is a separate,
 * earlier step that gives its pages a secure origin.
 */
#include "shell/scheme_handler.h"

#include <openssl/rand.h>

#include <QBuffer>
#include <QFile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace tessaryn::shell {

namespace {

QByteArray mime_for(const QString& path) {
  // Paths that match neither test count as script: /a.txt gives text/plain, /a.js gives
  // text/javascript.
  if (path == "/index.html") return "text/html;charset=utf-8";
  if (path.endsWith(".txt")) return "text/plain;charset=utf-8";
  return "text/javascript;charset=utf-8";
}

std::string fresh_nonce() {
  // 18 bytes become exactly 24 base64 characters, with no = padding.
  unsigned char raw[18];
  if (RAND_bytes(raw, sizeof raw) != 1) std::abort();  // never serve a guessable nonce
  return QByteArray(reinterpret_cast<const char*>(raw), sizeof raw).toBase64().toStdString();
}

void reply(QWebEngineUrlRequestJob* job, const QByteArray& mime, QByteArray body) {
  // The job reads the buffer after this function has returned, so the buffer is the job's child
  // and is deleted with it.
  auto* buffer = new QBuffer(job);
  buffer->setData(std::move(body));
  buffer->open(QIODevice::ReadOnly);
  job->reply(mime, buffer);
}

}  // namespace

void register_app_scheme() {
  QWebEngineUrlScheme scheme(kScheme);
  // Host syntax gives the URLs a host part without a port, which the kHost checks depend on.
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                  QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

SchemeHandler::SchemeHandler(const app_config::AppContext& ctx, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), ctx_(ctx) {}

void SchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (job->requestMethod() != "GET" || url.host() != kHost) return job->fail(QWebEngineUrlRequestJob::RequestDenied);
  QString path = url.path();
  if (path.isEmpty() || path == "/") path = "/index.html";

  // The channel's client script comes from Qt's own resources, served from the page's origin.
  if (path == "/qwebchannel.js") {
    QFile file(":/qtwebchannel/qwebchannel.js");
    if (!file.open(QIODevice::ReadOnly)) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return reply(job, mime_for(path), file.readAll());
  }
  auto body = ctx_.files.read(path.toStdString());
  if (!body) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);
  if (path == "/index.html") *body = app_config::render_served_index(ctx_, std::move(*body), fresh_nonce());
  reply(job, mime_for(path), QByteArray(body->data(), static_cast<qsizetype>(body->size())));
}

}  // namespace tessaryn::shell
