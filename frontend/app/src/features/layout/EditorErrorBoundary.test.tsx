import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { EditorErrorBoundary } from "./EditorErrorBoundary";

let broken = true;
function Pane() {
  if (broken) throw new Error("pane exploded");
  return <p>pane ok</p>;
}

describe("EditorErrorBoundary", () => {
  it("replaces a failing pane with the error card, logs it, and draws again after a reset", async () => {
    broken = true;
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const onReset = vi.fn(() => {
      broken = false;
    });
    const onReload = vi.fn();
    render(
      <div>
        <header>menu bar</header>
        <EditorErrorBoundary onReset={onReset} onReload={onReload}>
          <Pane />
        </EditorErrorBoundary>
      </div>,
    );
    expect(screen.getByRole("alert")).toHaveTextContent("Qualcosa è andato storto");
    expect(screen.getByText("menu bar")).toBeInTheDocument();
    expect(log.mock.calls.some((call) => call[0] === "Editor render boundary caught an error:")).toBe(true);

    await userEvent.click(screen.getByRole("button", { name: "Ricarica vista" }));
    expect(onReload).toHaveBeenCalledOnce();
    expect(screen.getByRole("alert")).toBeInTheDocument();

    await userEvent.click(screen.getByRole("button", { name: "Ripristina interfaccia" }));
    expect(onReset).toHaveBeenCalledOnce();
    expect(screen.getByText("pane ok")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
