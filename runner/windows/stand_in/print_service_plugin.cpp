// Stand-in print service plugin: answers the application's print requests on its channel.

#include "calvera_engine.h"

extern "C" __declspec(dllexport) void PrintServicePluginRegister(CalveraPluginRegistrarRef registrar) {
    CalveraPluginRegistrarSetMessageHandler(
        registrar, "calvera/print",
        [](const uint8_t*, size_t, void* self) {
            const char answer[] = "printed";
            CalveraPluginRegistrarReply(static_cast<CalveraPluginRegistrarRef>(self), "calvera/print",
                                        reinterpret_cast<const uint8_t*>(answer), sizeof(answer) - 1);
        },
        registrar);
}
