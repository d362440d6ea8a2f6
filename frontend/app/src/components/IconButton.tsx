// The application's icon button: an icon with its text as aria-label and, by default, as the
// tooltip; `pressed` makes it a toggle (aria-pressed), `disabled` dims it and ignores pointers.
import type { ButtonHTMLAttributes, ReactNode } from "react";
import { WithTooltip } from "./WithTooltip";

const LOOKS = {
  /** The title bar's square buttons, full bar height. */
  titleBar:
    "flex h-9 w-9 items-center justify-center text-muted-foreground hover:text-foreground disabled:pointer-events-none disabled:opacity-40 hover:bg-secondary",
  /** The title bar's close button: red under the pointer. */
  titleBarDanger:
    "flex h-9 w-9 items-center justify-center text-muted-foreground hover:text-foreground disabled:pointer-events-none disabled:opacity-40 hover:bg-destructive hover:text-destructive-foreground",
  /** The document toolbar's buttons; pressed toggles show the accent. */
  toolbar:
    "flex size-7 items-center justify-center rounded-md text-muted-foreground hover:bg-secondary hover:text-foreground disabled:pointer-events-none disabled:opacity-35 aria-pressed:bg-primary/15 aria-pressed:text-primary-emphasis",
  /** A tab of a panel's header; the chosen one is underlined in the accent colour. */
  panelTab:
    "relative flex size-7 items-center justify-center rounded-md text-muted-foreground hover:bg-secondary hover:text-foreground disabled:pointer-events-none disabled:opacity-35 aria-pressed:text-primary-emphasis aria-pressed:after:absolute aria-pressed:after:inset-x-1 aria-pressed:after:-bottom-1 aria-pressed:after:h-0.5 aria-pressed:after:rounded-full aria-pressed:after:bg-primary-emphasis",
  /** One choice of a segmented group; the pressed one stands out like a raised key. */
  segment:
    "flex h-6 w-6 items-center justify-center rounded text-muted-foreground hover:text-foreground aria-pressed:bg-background aria-pressed:text-foreground aria-pressed:shadow-sm",
  /** A tab's close button: shown while the tab is hovered or holds the focus. */
  tabClose:
    "flex size-5 items-center justify-center rounded-sm opacity-0 hover:bg-secondary focus-visible:opacity-100 group-hover:opacity-100 group-focus-within:opacity-100",
} as const;

export type IconButtonLook = keyof typeof LOOKS;

export interface IconButtonProps extends Omit<
  ButtonHTMLAttributes<HTMLButtonElement>,
  "aria-label" | "aria-pressed" | "className" | "type"
> {
  /** The accessible name, and the tooltip unless `tooltip` says otherwise. */
  label: string;
  look: IconButtonLook;
  /** The tooltip's text (the label by default); false for none. */
  tooltip?: ReactNode | false;
  /** A toggle: shown pressed while on. Absent for a plain button. */
  pressed?: boolean;
  children: ReactNode;
}

export function IconButton({ label, look, tooltip, pressed, children, ...rest }: IconButtonProps) {
  const button = (
    <button type="button" aria-label={label} aria-pressed={pressed} className={LOOKS[look]} {...rest}>
      {children}
    </button>
  );
  if (tooltip === false) return button;
  return <WithTooltip text={tooltip ?? label}>{button}</WithTooltip>;
}
