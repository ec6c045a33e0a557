#pragma once
#include <QWebEngineUrlSchemeHandler>

#include "app_config/app_context.h"

namespace tessaryn::shell {

inline constexpr const char* kScheme = "tessaryn";
inline constexpr const char* kHost = "app";

// Must run before the application object exists.
void register_app_scheme();

// Serves the embedded page files from tessaryn://app/; index.html gets a fresh style nonce each time.
class SchemeHandler final : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  SchemeHandler(const app_config::AppContext& ctx, QObject* parent);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  const app_config::AppContext& ctx_;
};

}  // namespace tessaryn::shell
