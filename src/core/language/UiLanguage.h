#pragma once

// The languages the program's own texts come in. Chinese is the design's
// language and the source text: it needs no translation file.
enum class UiLanguage
{
    Chinese,
    English
};
