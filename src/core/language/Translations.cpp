#include "language/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace {

// Qt's own translation (standard buttons, the context menus of text fields,
// ...) and ours. Not owned by the application: a test makes several in turn.
enum Slot
{
    QtSlot,
    OurSlot
};

void replace(Slot slot, std::unique_ptr<QTranslator> translator)
{
    static std::unique_ptr<QTranslator> installed[2];
    if (installed[slot]) {
        QCoreApplication::removeTranslator(installed[slot].get());
    }
    installed[slot] = std::move(translator);
    if (installed[slot]) {
        QCoreApplication::installTranslator(installed[slot].get());
    }
}

} // namespace

UiLanguage Translations::languageFor(const QLocale &locale)
{
    // As gettext does, a C locale ignores LANGUAGE: it means untranslated.
    if (locale.language() == QLocale::C) {
        return UiLanguage::Chinese;
    }
    for (const QString &name : locale.uiLanguages()) {
        switch (QLocale(name).language()) {
        case QLocale::English:
            return UiLanguage::English;
        case QLocale::Chinese:
            return UiLanguage::Chinese;
        default:
            break;
        }
    }
    return UiLanguage::Chinese;
}

QString Translations::resourcePath(UiLanguage language)
{
    return language == UiLanguage::English ? QStringLiteral(":/i18n/tarvex_en.qm") : QString();
}

UiLanguage Translations::install(const QLocale &locale)
{
    const UiLanguage language = languageFor(locale);
    if (!QCoreApplication::instance()) {
        return language;
    }

    // Qt's own texts follow the locale itself, in whatever language Qt has.
    auto qt = std::make_unique<QTranslator>();
    if (locale.language() == QLocale::C ||
        !qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qt.reset();
    }
    replace(QtSlot, std::move(qt));

    auto ours = std::make_unique<QTranslator>();
    const QString path = resourcePath(language);
    if (path.isEmpty() || !ours->load(path)) {
        ours.reset();
    }
    replace(OurSlot, std::move(ours));
    return language;
}
