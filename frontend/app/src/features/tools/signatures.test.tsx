import * as Tooltip from "@radix-ui/react-tooltip";
import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import type { SignatureVerification } from "../../bridge/commands";
import { useAppStore } from "../../state/appStore";
import { resetStoreWithTabs } from "../../test/testStore";
import { getAction } from "../actions/registry";
import { dispatchMenuCommand, MENU_GROUPS } from "./catalogue";
import { dropdownGroups } from "./ToolsDropdown";
import { ToolDialogHost } from "./ToolDialogHost";
import { verdictOf } from "./verify/VerifySignatureDialog";

const renderHost = () =>
  render(
    <Tooltip.Provider>
      <ToolDialogHost />
    </Tooltip.Provider>,
  );

/** A promise with its resolve and reject at hand. */
function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

const CERT = {
  signer: "Mario Rossi",
  valid_from: "2026-01-01 00:00:00",
  valid_to: "2027-01-01 00:00:00",
  issuer: "Mario Rossi",
};

describe("the signature tools in the catalogue", () => {
  it("close the menu's last group and the dropdown's group after the conversion, with their own labels", () => {
    expect(MENU_GROUPS.at(-1)).toEqual(["signature", "x509Sign", "verifySignature"]);
    const group = dropdownGroups().find((g) => g.some((entry) => entry.id === "x509Sign"));
    expect(group?.map((entry) => entry.id)).toEqual(["convertDocx", "x509Sign", "verifySignature"]);
    const x509 = getAction("x509Sign")!;
    const verify = getAction("verifySignature")!;
    expect([x509.label, x509.dropdownLabel]).toEqual(["tools.x509_sign_menu", "tools.x509_sign"]);
    expect([verify.label, verify.dropdownLabel]).toEqual(["tools.verify_signature_menu", "tools.verify_signature"]);
    expect(x509.needsDocument && verify.needsDocument).toBe(true);
  });
});

describe("certificate signing dialog", () => {
  async function openSigning() {
    const bridge = await resetStoreWithTabs(["/d/contratto.pdf"]);
    bridge.handle("plugin:dialog|open", () => "/k/mario.p12");
    renderHost();
    act(() => dispatchMenuCommand("x509Sign"));
    await screen.findByRole("dialog", { name: "Firma digitale avanzata (X.509)" });
    return bridge;
  }
  const password = () => screen.getByLabelText("Password certificato");
  const checkButton = () => screen.getByRole("button", { name: "Verifica" });
  const signButton = () => screen.getByRole("button", { name: "Firma" });

  it("asks for the certificate, then its password, then shows it; only then reason, place and signing", async () => {
    const bridge = await openSigning();
    bridge.handle("read_certificate_info", () => CERT);
    expect(screen.getByText("Nessun certificato selezionato")).toBeInTheDocument();
    expect(screen.queryByLabelText("Password certificato")).toBeNull();
    expect(signButton()).toBeDisabled();

    await userEvent.click(screen.getByRole("button", { name: "Scegli" }));
    expect(bridge.callsOf("plugin:dialog|open")[0]).toMatchObject({
      options: { multiple: false, filters: [{ name: "Certificati PKCS#12", extensions: ["p12", "pfx"] }] },
    });
    expect(await screen.findByText("mario.p12")).toBeInTheDocument();
    expect(checkButton()).toBeDisabled();
    await userEvent.type(password(), "{Enter}"); // empty: nothing
    expect(bridge.callsOf("read_certificate_info")).toHaveLength(0);
    expect(screen.queryByLabelText("Motivo (opzionale)")).toBeNull();

    await userEvent.type(password(), "segreto{Enter}");
    const box = await screen.findByText("Certificato valido");
    expect(bridge.callsOf("read_certificate_info")).toEqual([
      { certificatePath: "/k/mario.p12", certificatePassword: "segreto" },
    ]);
    const info = box.closest("[data-cert-info]") as HTMLElement;
    for (const text of ["Mario Rossi", "2026-01-01 00:00:00", "2027-01-01 00:00:00", "Firmatario:", "Valido fino:"]) {
      expect(within(info).getAllByText(text).length).toBeGreaterThan(0);
    }
    expect(screen.getByLabelText("Motivo (opzionale)")).toBeInTheDocument();
    expect(screen.getByLabelText("Luogo (opzionale)")).toBeInTheDocument();
    expect(signButton()).toBeEnabled();

    // Another certificate hides the old information and needs a new check.
    bridge.handle("plugin:dialog|open", () => ["/k/altro.pfx"]);
    await userEvent.click(screen.getByRole("button", { name: "Scegli" }));
    expect(await screen.findByText("altro.pfx")).toBeInTheDocument();
    expect(screen.queryByText("Certificato valido")).toBeNull();
    expect(password()).toHaveValue("segreto"); // the typed password stays
    expect(signButton()).toBeDisabled();
  });

  it("signs with the fixed box, a blank reason as typed and an empty place as null, then shows the signer", async () => {
    const bridge = await openSigning();
    bridge.handle("read_certificate_info", () => CERT);
    bridge.handle("plugin:dialog|save", () => "/d/contratto_firmato.pdf");
    const signing = deferred<typeof CERT>();
    bridge.handle("sign_pdf_x509", () => signing.promise);
    await userEvent.click(screen.getByRole("button", { name: "Scegli" }));
    await userEvent.type(await screen.findByLabelText("Password certificato"), "pw");
    await userEvent.click(checkButton());
    await userEvent.type(await screen.findByLabelText("Motivo (opzionale)"), "  ");
    await userEvent.type(password(), "2"); // edited after the check: the info stays, the new text is sent
    expect(screen.getByText("Certificato valido")).toBeInTheDocument();
    await userEvent.click(signButton());

    await waitFor(() => expect(bridge.callsOf("sign_pdf_x509")).toHaveLength(1));
    expect(bridge.callsOf("plugin:dialog|save")[0]).toMatchObject({
      options: { title: "Salva PDF firmato", defaultPath: "/d/contratto_firmato.pdf" },
    });
    expect(bridge.callsOf("sign_pdf_x509")[0]).toEqual({
      path: "/d/contratto.pdf",
      outputPath: "/d/contratto_firmato.pdf",
      certificatePath: "/k/mario.p12",
      certificatePassword: "pw2",
      reason: "  ",
      location: null,
      sigPage: 0,
      sigX: 0.55,
      sigY: 0.85,
      sigWidth: 0.4,
      sigHeight: 0.12,
    });
    // While signing: the busy text, "Scegli" and the dismiss button disabled, closing refused.
    expect(screen.getAllByText("Firma in corso...").length).toBeGreaterThan(0);
    expect(screen.getByRole("button", { name: "Scegli" })).toBeDisabled();
    expect(screen.getByRole("button", { name: "Annulla" })).toBeDisabled();
    await userEvent.keyboard("{Escape}");
    expect(screen.getByRole("dialog")).toBeInTheDocument();

    await act(async () => signing.resolve({ ...CERT, signer: "Mario Rossi (firma)" }));
    expect(await screen.findByText("PDF firmato con successo!")).toBeInTheDocument();
    expect(screen.getByText("Firmato da: Mario Rossi (firma)")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Firma" })).toBeNull();
    expect(useAppStore.getState().openTabs.map((tab) => tab.path)).toEqual(["/d/contratto.pdf"]); // not opened

    // Closing clears everything: the next opening starts empty.
    await userEvent.click(screen.getByText("Chiudi", { selector: "button" }));
    act(() => dispatchMenuCommand("x509Sign"));
    expect(await screen.findByText("Nessun certificato selezionato")).toBeInTheDocument();
    expect(screen.queryByText("PDF firmato con successo!")).toBeNull();
  });

  it.each([
    [
      { kind: "pdf", code: "cert_wrong_password", message: "x" },
      "Password del certificato errata, o formato non supportato.",
    ],
    [{ kind: "pdf", code: "pdf", message: "Chiave non supportata" }, "Non è stato possibile elaborare il PDF."],
  ])("a failed check shows %o as its text and keeps the certificate and password", async (error, text) => {
    const bridge = await openSigning();
    bridge.handle("read_certificate_info", () => Promise.reject(error));
    await userEvent.click(screen.getByRole("button", { name: "Scegli" }));
    await userEvent.type(await screen.findByLabelText("Password certificato"), "sbagliata");
    await userEvent.click(checkButton());
    expect(await screen.findByRole("alert")).toHaveTextContent(text);
    expect(password()).toHaveValue("sbagliata");
    expect(screen.getByText("mario.p12")).toBeInTheDocument();
    expect(signButton()).toBeDisabled();
  });

  it("a failed signing shows the error and lets the user sign again; a cancelled save calls nothing", async () => {
    const bridge = await openSigning();
    bridge.handle("read_certificate_info", () => CERT);
    let answer: string | null = null;
    bridge.handle("plugin:dialog|save", () => answer);
    bridge.handle("sign_pdf_x509", () => Promise.reject({ kind: "pdf", code: "signature_too_large", message: "x" }));
    await userEvent.click(screen.getByRole("button", { name: "Scegli" }));
    await userEvent.type(await screen.findByLabelText("Password certificato"), "pw{Enter}");
    await screen.findByText("Certificato valido");
    await userEvent.click(signButton());
    await waitFor(() => expect(bridge.callsOf("plugin:dialog|save")).toHaveLength(1));
    expect(bridge.callsOf("sign_pdf_x509")).toHaveLength(0);
    answer = "/d/out.pdf";
    await userEvent.click(signButton());
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "La firma non entra nello spazio riservato. Il file NON è stato salvato come firmato.",
    );
    expect(signButton()).toBeEnabled();
  });

  it.each([
    ["pdf_encrypted", "Il PDF è protetto da password: rimuovi la protezione prima di firmarlo"],
    ["signed_pdf_needs_rewrite", "Il PDF contiene già firme digitali ma la sua struttura è danneggiata"],
  ])("a refusal of the input (%s) shows its own text, not the generic PDF error", async (code, text) => {
    const bridge = await openSigning();
    bridge.handle("read_certificate_info", () => CERT);
    bridge.handle("plugin:dialog|save", () => "/d/out.pdf");
    bridge.handle("sign_pdf_x509", () => Promise.reject({ kind: "pdf", code, message: text }));
    await userEvent.click(screen.getByRole("button", { name: "Scegli" }));
    await userEvent.type(await screen.findByLabelText("Password certificato"), "pw{Enter}");
    await screen.findByText("Certificato valido");
    await userEvent.click(signButton());
    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent(text);
    expect(alert).not.toHaveTextContent("Non è stato possibile elaborare il PDF.");
    expect(signButton()).toBeEnabled();
  });

  it("a check answer that arrives after closing changes nothing", async () => {
    const bridge = await openSigning();
    const late = deferred<typeof CERT>();
    bridge.handle("read_certificate_info", () => late.promise);
    await userEvent.click(screen.getByRole("button", { name: "Scegli" }));
    await userEvent.type(await screen.findByLabelText("Password certificato"), "pw{Enter}");
    await userEvent.click(screen.getByRole("button", { name: "Annulla" }));
    await act(async () => late.resolve(CERT));
    act(() => dispatchMenuCommand("x509Sign"));
    await screen.findByRole("dialog");
    expect(screen.queryByText("Certificato valido")).toBeNull();
    expect(screen.getByText("Nessun certificato selezionato")).toBeInTheDocument();
  });
});

const SIG: SignatureVerification = {
  index: 0,
  integrity: "intact",
  digest_matches: true,
  trust_chain_verified: false,
  trust_failure: "unknown_issuer",
  self_signed: true,
  signer: "Mario Rossi",
  issuer: "Mario Rossi",
  valid_from: "2026-01-01 00:00:00",
  valid_to: "2027-01-01 00:00:00",
  signing_time: "2026-12-15 10:00:00",
  digest_algorithm: "SHA-256",
  sub_filter: "adbe.pkcs7.detached",
  byte_range: [0, 100, 200, 300],
  coverage: {
    covers_whole_document: true,
    covered_bytes: 400,
    file_size: 500,
    unsigned_leading_bytes: 0,
    unsigned_trailing_bytes: 0,
    gap_start: 100,
    gap_end: 200,
  },
  detail: null,
};

describe("signature verification dialog", () => {
  it.each([
    [{ integrity: "broken", trust_chain_verified: true }, "broken"],
    [{ integrity: "intact", trust_chain_verified: true }, "verified"],
    [{ integrity: "intact", trust_chain_verified: false }, "intact"],
    [{ integrity: "unverifiable", trust_chain_verified: true }, "unverifiable"],
    [{ integrity: "something else", trust_chain_verified: false }, "unverifiable"],
  ] as const)("%o is %s", (record, verdict) => {
    expect(verdictOf(record as Pick<SignatureVerification, "integrity" | "trust_chain_verified">)).toBe(verdict);
  });

  async function openVerify(reply: () => unknown) {
    const bridge = await resetStoreWithTabs(["/d/firmato.pdf"]);
    bridge.handle("verify_pdf_signature", reply);
    renderHost();
    act(() => dispatchMenuCommand("verifySignature"));
    await screen.findByRole("dialog", { name: "Verifica firma digitale" });
    return bridge;
  }
  const cards = () => [...document.querySelectorAll<HTMLElement>("[data-signature-card]")];
  const boxes = (card: HTMLElement) =>
    [...card.querySelectorAll<HTMLElement>("[data-box]")].map((b) => b.getAttribute("data-box"));

  it("checks at once; an intact self-signed signature shows the accent card with the trust and self-signed boxes", async () => {
    const bridge = await openVerify(() => [SIG]);
    expect(bridge.callsOf("verify_pdf_signature")).toEqual([{ path: "/d/firmato.pdf" }]);
    expect(await screen.findByText("Firma integra — firmatario non verificato")).toBeInTheDocument();
    const [card] = cards();
    expect(card!.dataset.verdict).toBe("intact");
    expect(within(card!).queryByText("Firma 1")).toBeNull(); // one result: no number
    expect(boxes(card!)).toEqual(["trust", "self-signed", "coverage"]);
    expect(card!).toHaveTextContent(
      "Il certificato non risale a nessuna autorità di certificazione di cui questo computer si fida.",
    );
    expect(card!).toHaveTextContent("La firma copre tutto il file.");
    expect(card!).toHaveTextContent("È la data scritta da chi ha firmato, non una marca temporale certificata.");
    expect(within(card!).getByText("adbe.pkcs7.detached")).toBeInTheDocument();
    expect(screen.getByText(/Questo controllo è crittografico/)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Controlla di nuovo" })).toBeEnabled();
  });

  it("two signatures: numbered cards, partial coverage with leading bytes and the multi-signature note", async () => {
    const first: SignatureVerification = {
      ...SIG,
      trust_failure: "expired",
      self_signed: false,
      signing_time: null,
      digest_algorithm: null,
      signer: "",
      coverage: {
        ...SIG.coverage!,
        covers_whole_document: false,
        unsigned_leading_bytes: 7,
        unsigned_trailing_bytes: 1234,
      },
    };
    const second: SignatureVerification = {
      ...SIG,
      index: 1,
      integrity: "broken",
      self_signed: false,
      trust_failure: "expired",
      coverage: { ...SIG.coverage!, unsigned_leading_bytes: 0 },
    };
    await openVerify(() => [first, second]);
    await screen.findByText("Firma 2");
    const [a, b] = cards();
    expect(within(a!).getByText("Firma 1")).toBeInTheDocument();
    expect(a!).toHaveTextContent("Il certificato del firmatario è scaduto.");
    expect(a!).toHaveTextContent(
      "La firma copre 400 byte su 500: 1234 byte restano fuori dagli intervalli firmati e potrebbero essere stati aggiunti dopo la firma.",
    );
    expect(a!).toHaveTextContent("Anche 7 byte prima degli intervalli firmati non sono coperti.");
    expect(a!).toHaveTextContent("In un documento firmato più volte");
    expect(within(a!).getAllByText("Non disponibile")).toHaveLength(3); // signer, signing time, algorithm
    expect(a!).not.toHaveTextContent("marca temporale certificata");
    // A broken signature never shows a trust box, whatever the record says.
    expect(b!.dataset.verdict).toBe("broken");
    expect(b!).toHaveTextContent("La firma non corrisponde più al documento");
    expect(boxes(b!)).toEqual(["coverage"]);
  });

  it("an unverifiable signature shows its detail; no signatures shows the neutral box", async () => {
    await openVerify(() => [
      {
        ...SIG,
        integrity: "unverifiable",
        trust_failure: null,
        self_signed: false,
        coverage: null,
        detail: "CMS illeggibile",
      },
    ]);
    expect(await screen.findByText("Non è stato possibile controllare la firma")).toBeInTheDocument();
    expect(cards()[0]!).toHaveTextContent("Dettaglio: CMS illeggibile");
    expect(boxes(cards()[0]!)).toEqual([]);
  });

  it("an empty list says there is nothing to check", async () => {
    await openVerify(() => []);
    expect(await screen.findByText("Questo PDF non contiene nessuna firma digitale.")).toBeInTheDocument();
    expect(screen.getByText("Non c'è niente da controllare: nessuno ha firmato questo file.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Controlla di nuovo" })).toBeEnabled();
  });

  it("refuses to close while checking, shows a failure, runs again, and drops a late answer", async () => {
    const pending = deferred<SignatureVerification[]>();
    const bridge = await openVerify(() => pending.promise);
    expect(screen.getByText("Controllo della firma in corso...")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Verifica" })).toBeDisabled();
    expect(screen.getByText("Chiudi", { selector: "button" })).toBeDisabled();
    await userEvent.keyboard("{Escape}");
    expect(screen.getByRole("dialog")).toBeInTheDocument();

    await act(async () => pending.reject({ kind: "io", message: "disco" }));
    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent("Non è stato possibile eseguire il controllo:");
    bridge.handle("verify_pdf_signature", () => [SIG]);
    await userEvent.click(screen.getByRole("button", { name: "Controlla di nuovo" }));
    expect(await screen.findByText("Firma integra — firmatario non verificato")).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();

    // A check started, the dialog closed once it answers... and the next opening starts afresh.
    const late = deferred<SignatureVerification[]>();
    bridge.handle("verify_pdf_signature", () => late.promise);
    await userEvent.click(screen.getByRole("button", { name: "Controlla di nuovo" }));
    await act(async () => late.resolve([]));
    await userEvent.click(screen.getByText("Chiudi", { selector: "button" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    bridge.handle("verify_pdf_signature", () => new Promise(() => {}));
    act(() => dispatchMenuCommand("verifySignature"));
    expect(await screen.findByText("Controllo della firma in corso...")).toBeInTheDocument();
    expect(cards()).toHaveLength(0);
  });

  it("checks again when the open document changes, dropping the older answer", async () => {
    const old = deferred<SignatureVerification[]>();
    const bridge = await openVerify(() => old.promise);
    bridge.handle("verify_pdf_signature", () => []);
    await act(async () => useAppStore.getState().openFileFromPath("/d/altro.pdf"));
    await waitFor(() =>
      expect(bridge.callsOf("verify_pdf_signature")).toEqual([{ path: "/d/firmato.pdf" }, { path: "/d/altro.pdf" }]),
    );
    expect(await screen.findByText("Questo PDF non contiene nessuna firma digitale.")).toBeInTheDocument();
    await act(async () => old.resolve([SIG]));
    expect(cards()).toHaveLength(0);
  });
});
