// The service's paths under the API origin (its one trailing "/" removed).
import { APP_CONFIG } from "../../../appConfig";

let origin: string = APP_CONFIG.apiBaseUrl;

export function apiBase(): string {
  return origin.endsWith("/") ? origin.slice(0, -1) : origin;
}

/** Points the client at another origin (the window tests' loopback service). */
export function setApiBase(value: string): void {
  origin = value;
}

export const CHAT_PATH = "/api/v1/ai/chat";
export const MODELS_PATH = "/api/v1/ai/models";
export const TRANSCRIBE_PATH = "/api/v1/ai/transcribe";
export const SPEAK_PATH = "/api/v1/ai/speak";
