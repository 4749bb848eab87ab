/*
 * Keeps one translator of its own installed in the running application and swaps it when another
 * language is asked for.
 */
#include "frame/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <memory>

#include "resources/message_table.h"

namespace tally::frame {

bool InstallQtTranslations(int16_t language) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  // Owned by the application, so it goes with it; a later application gets its own.
  static QPointer<QTranslator> installed;
  static int16_t installedLanguage = 0;
  // QPointer turns null once the application has deleted its child, so a later application does
  // not match and loads afresh.
  if (installed && installed->parent() == app) {
    if (installedLanguage == language) return true;
    QCoreApplication::removeTranslator(installed);
    installed->deleteLater();
  }
  auto loaded = std::make_unique<QTranslator>();
  // Every language other than kSimplified gets the traditional texts.
  const QString name = language == res::kSimplified ? "qtbase_zh_CN" : "qtbase_zh_TW";
  if (!loaded->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return false;
  // Until here unique_ptr frees the translator if loading fails; from here the application owns
  // it.
  QTranslator* translator = loaded.release();
  translator->setParent(app);
  QCoreApplication::installTranslator(translator);
  installed = translator;
  installedLanguage = language;
  return true;
}

}  // namespace tally::frame
