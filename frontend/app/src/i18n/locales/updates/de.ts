// The German texts of the update strip, spread into the German table.
const updatesDe = {
  update: {
    checking: "Suche nach Updates...",
    available: "Update verfügbar — Version {{version}}",
    install: "Installieren",
    downloading: "Wird heruntergeladen",
    ready: "Version {{version}} ist bereit: Sie wird beim nächsten Öffnen von Quiva angewendet.",
    restart: "Schließen und aktualisieren",
    retry: "Erneut versuchen",
    up_to_date: "Quiva ist auf dem neuesten Stand.",
  },
};

export default updatesDe;
