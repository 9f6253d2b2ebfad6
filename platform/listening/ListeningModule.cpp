// The entry point of the module that holds the listener for the window.
#include "ListeningModule.h"
#include "ListenerHearing.h"

extern "C" {

Q_DECL_EXPORT lexovo::MorseHearing* lexovoCreateHearing()
{
    return new lexovo::ListenerHearing;
}

} // extern "C"

static_assert(std::is_same_v<decltype(&lexovoCreateHearing), lexovo::listening::CreateHearing>);
