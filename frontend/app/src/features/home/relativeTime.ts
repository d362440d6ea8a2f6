// How long ago a recent file was opened, in the interface's words.
type Translate = (key: string) => string;

const MINUTE = 60_000;

/** "Adesso", "5 min fa", "3h fa", "Ieri", "3g fa", or the day and short month for older ones. */
export function relativeTime(openedAt: number, now: number, t: Translate, locale: string): string {
  const minutes = Math.floor((now - openedAt) / MINUTE);
  if (minutes < 1) return t("welcome.now");
  if (minutes < 60) return `${minutes} ${t("welcome.min_ago")}`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}${t("welcome.h_ago")}`;
  const days = Math.floor(hours / 24);
  if (days === 1) return t("welcome.yesterday");
  if (days < 7) return `${days}${t("welcome.d_ago")}`;
  return new Date(openedAt).toLocaleDateString(locale, { day: "2-digit", month: "short" });
}
