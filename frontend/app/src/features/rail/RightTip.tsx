// The rail's tooltip: beside its control, on the right.
import * as Tooltip from "@radix-ui/react-tooltip";
import type { ReactNode } from "react";

/** A tooltip to the right of its control. */
export function RightTip({ text, children }: { text: string; children: ReactNode }) {
  return (
    <Tooltip.Root disableHoverableContent>
      <Tooltip.Trigger asChild>{children}</Tooltip.Trigger>
      <Tooltip.Portal>
        <Tooltip.Content
          side="right"
          sideOffset={6}
          className="z-50 max-w-72 rounded-md border border-border bg-popover px-2 py-1 text-[11px] text-popover-foreground shadow-md"
        >
          {text}
        </Tooltip.Content>
      </Tooltip.Portal>
    </Tooltip.Root>
  );
}
