// The app state as the agent tells it (GET /api/state, /api/events), starting from the values the
// agent itself starts with; listeners are told of each new state.

let current = {
  serverInfo: "Initializing...",
  isServerRunning: false,
  port: 4545,
  printers: [],
  isLoading: false,
};
const listeners = [];

export function appState() {
  return current;
}

export function setAppState(state) {
  current = state;
  for (const listener of listeners) listener(current);
}

export function subscribe(listener) {
  listeners.push(listener);
  listener(current);
}
