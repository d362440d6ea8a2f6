// The Italian texts of the update strip, spread into the Italian table.
const updatesIt = {
  update: {
    checking: "Controllo aggiornamenti...",
    available: "Aggiornamento disponibile — Versione {{version}}",
    install: "Installa",
    downloading: "Scaricamento",
    ready: "La versione {{version}} è pronta: si applica alla prossima apertura di Quiva.",
    restart: "Chiudi e aggiorna",
    retry: "Riprova",
    up_to_date: "Quiva è già aggiornato.",
  },
};

export default updatesIt;
