// The Spanish texts of the update strip, spread into the Spanish table.
const updatesEs = {
  update: {
    checking: "Buscando actualizaciones...",
    available: "Actualización disponible — Versión {{version}}",
    install: "Instalar",
    downloading: "Descargando",
    ready: "La versión {{version}} está lista: se aplicará la próxima vez que abras Quiva.",
    restart: "Cerrar y actualizar",
    retry: "Reintentar",
    up_to_date: "Quiva está actualizado.",
  },
};

export default updatesEs;
