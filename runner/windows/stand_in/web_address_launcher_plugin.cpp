// Stand-in web-address launcher plugin: answers the application's requests to open an address.

#include "calvera_engine.h"

extern "C" __declspec(dllexport) void WebAddressLauncherPluginRegister(CalveraPluginRegistrarRef registrar) {
    CalveraPluginRegistrarSetMessageHandler(
        registrar, "calvera/web_address",
        [](const uint8_t*, size_t, void* self) {
            const char answer[] = "opened";
            CalveraPluginRegistrarReply(static_cast<CalveraPluginRegistrarRef>(self), "calvera/web_address",
                                        reinterpret_cast<const uint8_t*>(answer), sizeof(answer) - 1);
        },
        registrar);
}
