// The console's calls. The login token in the URL's fragment is exchanged once for a session token,
// kept in sessionStorage (per origin, so per port) and sent in X-Tovra-Console on every call; the
// fragment is taken out of the history at once. A 401 ends the session: the page then says how to
// open a new one.

const sessionKey = "tovra.console.session";
let session = sessionStorage.getItem(sessionKey);
let onSessionEnded = () => {};

export function whenSessionEnds(callback) {
  onSessionEnded = callback;
}

function endSession() {
  session = null;
  sessionStorage.removeItem(sessionKey);
  onSessionEnded();
}

// Exchanges the fragment's login token, if there is one; true when the page has a session.
export async function signIn() {
  const token = decodeURIComponent(location.hash.slice(1));
  if (token) {
    history.replaceState(null, "", location.pathname + location.search);
    const answer = await fetch("/api/session", { method: "POST", headers: { "X-Tovra-Login-Token": token } });
    if (answer.ok) {
      session = (await answer.json()).session;
      sessionStorage.setItem(sessionKey, session);
    }
  }
  if (!session) onSessionEnded();
  return Boolean(session);
}

function headers(body) {
  const fields = { "X-Tovra-Console": session ?? "" };
  if (body !== undefined) fields["Content-Type"] = "application/json";
  return fields;
}

// One call; resolves with the answer's JSON body, fails with its message.
export async function call(method, path, body) {
  const answer = await fetch(path, {
    method,
    headers: headers(body),
    body: body === undefined ? undefined : JSON.stringify(body),
    cache: "no-store",
  });
  if (answer.status === 401) endSession();
  const reply = await answer.json().catch(() => ({}));
  if (!answer.ok) throw new Error(reply.message ?? `${answer.status} ${answer.statusText}`);
  return reply;
}

// Follows the event stream: `onState` gets the app state at once and after each change. A stream
// that ends or fails is opened again after a second; one refused for want of a session is not.
export async function followEvents(onState) {
  while (session) {
    try {
      const answer = await fetch("/api/events", { headers: headers(), cache: "no-store" });
      if (answer.status === 401) {
        endSession();
        return;
      }
      if (answer.ok) {
        const reader = answer.body.pipeThrough(new TextDecoderStream()).getReader();
        let pending = "";
        for (;;) {
          const { value, done } = await reader.read();
          if (done) break;
          pending += value;
          for (let end = pending.indexOf("\n"); end >= 0; end = pending.indexOf("\n")) {
            const line = pending.slice(0, end).trim();
            pending = pending.slice(end + 1);
            if (line) onState(JSON.parse(line));
          }
        }
      }
    } catch {
      // The listener went away for a moment; try again below.
    }
    await new Promise((resolve) => setTimeout(resolve, 1000));
  }
}
