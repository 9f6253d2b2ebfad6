#include "Components.h"

#include "QtClipboard.h"
#include "QtSoundOutput.h"
#include "TRzLauncher.h"
#include "TSpVoice.h"

namespace lexovo {

Components realComponents()
{
    Components components;
    components.spvc1 = std::make_unique<TSpVoice>();
    components.rzlnchr1 = std::make_unique<TRzLauncher>();
    components.sound = std::make_unique<QtSoundOutput>();
    components.clipboard = std::make_unique<QtClipboard>();
    return components;
}

} // namespace lexovo
