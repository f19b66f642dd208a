// The extension's own settings, kept in the browser's local extension storage. Each key's
// default is stated here only; reading through loadSettings() fills in what was never saved.
import { api } from "./browser-api.js";

export const defaultSettings = Object.freeze({
  takeDownloads: true, // hand downloads to the application at all
  minimumSize: 0, // bytes; smaller downloads of a known size stay in the browser
  leftFileTypes: [], // file-name extensions, lower case, without the dot
  leftSites: [], // host names; their subdomains count too
});

export function loadSettings() {
  return api.storage.local.get(defaultSettings);
}

export function saveSettings(changes) {
  return api.storage.local.set(changes);
}
