// The French texts of the update strip, spread into the French table.
const updatesFr = {
  update: {
    checking: "Recherche de mises à jour...",
    available: "Mise à jour disponible — Version {{version}}",
    install: "Installer",
    downloading: "Téléchargement",
    ready: "La version {{version}} est prête : elle sera appliquée à la prochaine ouverture de Quiva.",
    restart: "Fermer et mettre à jour",
    retry: "Réessayer",
    up_to_date: "Quiva est à jour.",
  },
};

export default updatesFr;
