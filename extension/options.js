// The options page: the settings of settings.js, saved as soon as a field changes, and
// whether the application's native host answers.
import { api } from "./browser-api.js";
import { parseList } from "./rules.js";
import { loadSettings, saveSettings } from "./settings.js";

const mebibyte = 1024 * 1024;
const field = (id) => document.getElementById(id);

async function show() {
  const settings = await loadSettings();
  field("take-downloads").checked = settings.takeDownloads;
  field("minimum-size").value = String(Math.round((settings.minimumSize / mebibyte) * 1000) / 1000);
  field("left-file-types").value = settings.leftFileTypes.join(", ");
  field("left-sites").value = settings.leftSites.join("\n");
}

function readForm() {
  const size = Number(field("minimum-size").value);
  return {
    takeDownloads: field("take-downloads").checked,
    minimumSize: Number.isFinite(size) && size > 0 ? Math.round(size * mebibyte) : 0,
    leftFileTypes: parseList(field("left-file-types").value),
    leftSites: parseList(field("left-sites").value),
  };
}

async function save() {
  try {
    await saveSettings(readForm());
    await show(); // shows the lists as they were understood
    field("saved").textContent = "Saved.";
  } catch (error) {
    field("saved").textContent = `Not saved: ${error?.message ?? error}`;
  }
}

async function showHost() {
  const status = field("host-status");
  try {
    // The background script asks the host, which then runs once for the whole browser.
    const answer = await api.runtime.sendMessage({ type: "host-version" });
    if (typeof answer?.version !== "string") {
      throw new Error(answer?.error ?? "no answer from the extension's background");
    }
    const version = answer.version;
    status.textContent = `Vornakel Downloader ${version} is installed and answers.`;
    status.className = "found";
  } catch (error) {
    status.textContent = `Vornakel Downloader does not answer (${error?.message ?? error}). Install it, then reopen this page.`;
    status.className = "missing";
  }
}

field("settings").addEventListener("change", save);
field("settings").addEventListener("submit", (event) => event.preventDefault());
show();
showHost();
