// Reads spreadsheet bank statements off the page's thread.
self.onmessage = (event) => {
  const message = event.data || {};
  if (message.type === 'ping') self.postMessage({ ok: true, ping: true });
};
