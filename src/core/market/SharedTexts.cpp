#include "market/SharedTexts.h"

SharedTexts &SharedTexts::ofThisThread()
{
    thread_local SharedTexts texts;
    return texts;
}
