// The English texts of the update strip, spread into the English table.
const updatesEn = {
  update: {
    checking: "Checking for updates...",
    available: "Update available — Version {{version}}",
    install: "Install",
    downloading: "Downloading",
    ready: "Version {{version}} is ready: it will be applied the next time you open Quiva.",
    restart: "Close and update",
    retry: "Try again",
    up_to_date: "Quiva is up to date.",
  },
};

export default updatesEn;
