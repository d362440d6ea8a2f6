/** Window event (no detail) that asks the update strip for a check now: the settings' button. */
export const CHECK_UPDATES_NOW_EVENT = "quiva-check-updates-now";
