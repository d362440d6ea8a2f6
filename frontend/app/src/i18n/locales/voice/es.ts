// The Spanish texts of dictation and read-aloud in the assistant panel, spread into the Spanish table.
const voiceEs = {
  voice: {
    start: "Empezar a grabar",
    stop: "Detener la grabación",
    transcribing: "Transcribiendo...",
    micDenied: "Acceso al micrófono denegado. Permite el acceso al micrófono e inténtalo de nuevo.",
    nothingHeard: "No se ha oído nada. Intenta hablar de nuevo.",
    repliesToggle: "Leer las respuestas en voz alta",
    transcriptionFailed: "La transcripción ha fallado",
  },
};

export default voiceEs;
