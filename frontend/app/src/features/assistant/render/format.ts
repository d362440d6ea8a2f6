// Times and token counts of the turn status and the meter line.

const trimZeros = (s: string) => s.replace(/\.?0+$/, "");

/** The meter's elapsed time: "3.4s", "42s", "2:05". */
export function meterTime(ms: number): string {
  const s = Math.max(0, ms) / 1000;
  if (s < 10) return `${s.toFixed(1)}s`;
  if (s < 60) return `${Math.floor(s)}s`;
  const whole = Math.floor(s);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

/** A timeline offset: "+2.5s" below 10 s, else whole seconds. */
export function offsetTime(ms: number): string {
  const s = Math.max(0, ms) / 1000;
  return s < 10 ? `${s.toFixed(1)}s` : `${Math.round(s)}s`;
}

/** Tool and reasoning durations: always one decimal. */
export function durationTime(ms: number): string {
  return `${(Math.max(0, ms) / 1000).toFixed(1)}s`;
}

export function tokenCount(n: number): string {
  if (n < 1000) return String(n);
  if (n < 10_000) return `${trimZeros((n / 1000).toFixed(1))}k`;
  if (n < 1_000_000) return `${Math.round(n / 1000)}k`;
  if (n < 10_000_000) return `${trimZeros((n / 1_000_000).toFixed(2))}M`;
  return `${(n / 1_000_000).toFixed(1)}M`;
}
