// The dock beside the viewer: 420 px wide at first, dragged at its left edge between 340 and
// 620 px; closed, it takes no room and is hidden from assistive technology. The panel inside is
// made once the first screen is up and the dock is (or was) open, and stays while the dock is
// closed again (a running answer goes on).
import { useRef, useState, type PointerEvent } from "react";
import { lazyPart } from "../../../components/lazyPart";
import { useAppStore } from "../../../state/appStore";
import { useFirstScreenShown } from "../../../state/firstScreen";

const AssistantHost = lazyPart(() => import("./AssistantHost").then((m) => m.AssistantHost));

export const DOCK_WIDTH = { initial: 420, min: 340, max: 620 };
export const clampDockWidth = (w: number) => Math.min(DOCK_WIDTH.max, Math.max(DOCK_WIDTH.min, Math.round(w)));

export function AssistantDock() {
  const open = useAppStore((s) => s.aiDockOpen);
  const firstScreen = useFirstScreenShown();
  const [opened, setOpened] = useState(false);
  if (open && firstScreen && !opened) setOpened(true);
  const [width, setWidth] = useState(DOCK_WIDTH.initial);
  const drag = useRef<{ x: number; width: number } | null>(null);

  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    drag.current = { x: e.clientX, width };
    e.currentTarget.setPointerCapture?.(e.pointerId);
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    if (drag.current) setWidth(clampDockWidth(drag.current.width + (drag.current.x - e.clientX)));
  };
  const onPointerUp = () => {
    drag.current = null;
  };

  return (
    <aside
      data-quiva-ai-host=""
      data-open={open ? "true" : "false"}
      aria-hidden={open ? undefined : true}
      inert={!open}
      className="ai-dock relative flex shrink-0 flex-col overflow-hidden border-l border-border bg-background"
      style={{
        width: open ? width : 0,
        opacity: open ? 1 : 0,
        transform: open ? "none" : "translateX(16px)",
        transition: "width 260ms, opacity 220ms, transform 260ms",
      }}
    >
      <div
        role="separator"
        aria-orientation="vertical"
        className="absolute inset-y-0 left-0 z-10 w-1 cursor-col-resize hover:bg-primary/30"
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
      />
      <div className="min-h-0 flex-1" style={{ width }}>
        {opened && <AssistantHost place="dock" signedOutHint="ai.login_hint" />}
      </div>
    </aside>
  );
}
