#pragma once

#include "language/UiLanguage.h"

#include <QLocale>

// Chooses the language of the program's texts from the user's locale and
// installs the translations for it: ours (embedded) and Qt's own.
class Translations
{
public:
    Translations() = delete;

    // The C/POSIX locale and Chinese keep the design's Chinese; English
    // locales get English. Otherwise the first of the user's languages
    // (LANGUAGE=fr:en) that we have decides, and with none Chinese stays.
    static UiLanguage languageFor(const QLocale &locale);

    // Installs into the running application, replacing what an earlier call
    // installed; returns the language chosen. Call before any widget is made.
    static UiLanguage install(const QLocale &locale = QLocale::system());

    // The embedded translation of our texts into `language`; empty for Chinese.
    static QString resourcePath(UiLanguage language);
};
