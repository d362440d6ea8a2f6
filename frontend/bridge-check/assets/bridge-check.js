// A minimal page that proves the bridge: it takes the start-up file, asks one command, listens
// for the events of a second start and wires the window buttons of its own title bar.
const bridge = window.__QUIVA__;
const state = { pending: undefined, home: undefined, events: [], ready: false };
window.__bridgeCheck = state;

const show = (id, value) => {
  document.getElementById(id).textContent = JSON.stringify(value);
};

function record(event) {
  state.events.push({ event: event.event, payload: event.payload });
  const item = document.createElement("li");
  item.textContent = `${event.event}: ${JSON.stringify(event.payload)}`;
  document.getElementById("events").append(item);
}

async function listenForStarts() {
  await bridge.listen("open-file", record);
  await bridge.listen("deep-link", record);
  state.listening = true;
}

async function start() {
  if (!bridge) {
    show("pending", "no desktop bridge");
    return;
  }
  // A test may hold the listeners back until it calls listenNow(), to send events before them.
  if (sessionStorage.getItem("bridge-check-listen-late") === "true") {
    sessionStorage.removeItem("bridge-check-listen-late");
    state.listenNow = listenForStarts;
  } else {
    await listenForStarts();
  }
  state.pending = await bridge.invoke("take_pending_file");
  show("pending", state.pending);
  try {
    state.home = await bridge.invoke("get_home_dir");
  } catch (error) {
    state.home = { error };
  }
  show("home", state.home);
  const windowCommand = (name) => () => bridge.invoke(`plugin:window|${name}`, { label: "main" });
  document.getElementById("minimize").addEventListener("click", windowCommand("minimize"));
  document.getElementById("maximize").addEventListener("click", windowCommand("toggle_maximize"));
  document.getElementById("close").addEventListener("click", windowCommand("close"));
  document.getElementById("titlebar").addEventListener("mousedown", (event) => {
    if (event.button === 0 && event.target.id === "titlebar") {
      bridge.invoke("plugin:window|start_dragging", { label: "main" });
    }
  });
  state.ready = true;
}

start();
