#pragma once
// Scripts the native window adds to every page before the page's own run:
// a small call channel of their own, the opener's link handling and the
// dialog replacements for alert and confirm.

namespace brimvale {

// The script message handler the extension scripts post their calls to;
// replies come back through window.__brimvaleExtensionReceive, apart from
// the page's own bridge.
inline constexpr const char* kExtensionMessageHandler = "brimvaleExtensions";
inline constexpr const char* kExtensionDeliverScript =
    "if (window.__brimvaleExtensionReceive) window.__brimvaleExtensionReceive(m);";

// In the order they must run: the channel first.
const char* const* page_extension_scripts();

}  // namespace brimvale
