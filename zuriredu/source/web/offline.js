// The answer a request gets when the office PC can't be reached: the same for the app's request
// wrapper and for the service worker (which loads this file with importScripts).
function offlineAnswer() {
  const body = {
    error: "No connection to the office PC right now - this needs a connection. Try again when this device is back online.",
    offline: true,
  };
  return new Response(JSON.stringify(body), {
    status: 503,
    headers: { "Content-Type": "application/json", "X-WD-Offline": "1", "Cache-Control": "no-store" },
  });
}
