#include "shell/gtk/page_extensions.h"

namespace brimvale {
namespace {

// window.__brimvaleExtensionCall(cmd, args) -> Promise of the reply's value.
constexpr const char* kChannel = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.brimvaleExtensions;
  if (!handler || window.__brimvaleExtensionCall) return;
  const pending = new Map();
  let nextId = 1;
  Object.defineProperty(window, '__brimvaleExtensionReceive', {
    value: (text) => {
      const reply = JSON.parse(text);
      const call = pending.get(reply.id);
      if (!call) return;
      pending.delete(reply.id);
      if (reply.ok) call.resolve(reply.value);
      else call.reject(reply.error);
    },
  });
  Object.defineProperty(window, '__brimvaleExtensionCall', {
    value: (cmd, args) =>
      new Promise((resolve, reject) => {
        const id = nextId++;
        pending.set(id, { resolve, reject });
        handler.postMessage(JSON.stringify({ id, cmd, args }));
      }),
  });
})();)JS";

// External links go to the desktop's default handler: a main-button click
// the page left alone, without Meta or Alt, on a link that opens a new
// browsing context or is clicked with Ctrl or Shift.
constexpr const char* kOpener = R"JS((() => {
  const call = window.__brimvaleExtensionCall;
  if (!call) return;
  const schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((node) => node instanceof HTMLAnchorElement);
    if (!link || !link.href) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.href);
    } catch {
      return;
    }
    if (!schemes.includes(url.protocol)) return;
    event.preventDefault();
    call('plugin:opener|open_url', { url: url.href }).catch((error) => console.warn('[opener] ' + error));
  });
})();)JS";

// alert shows a native message box without holding the page; confirm
// answers with a promise of the operator's choice. WebKit's own dialogs
// would stop the page's script (the chart, the automation) until closed.
constexpr const char* kDialogs = R"JS((() => {
  const call = window.__brimvaleExtensionCall;
  if (!call) return;
  const text = (message) => (message === undefined ? '' : String(message));
  window.alert = (message) => {
    call('plugin:dialog|message', { message: text(message) }).catch((error) => console.warn('[dialog] ' + error));
  };
  window.confirm = (message) => call('plugin:dialog|confirm', { message: text(message) });
})();)JS";

const char* const kScripts[] = {kChannel, kOpener, kDialogs, nullptr};

}  // namespace

const char* const* page_extension_scripts() { return kScripts; }

}  // namespace brimvale
