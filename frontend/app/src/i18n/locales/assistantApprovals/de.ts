// The texts of the assistant's approval cards and client tool rounds: spread into "ai" of the table.
export const aiApprovals = {
  approval_title: "Aktion wartet auf Ihre Bestätigung",
  approval_risk: "Risiko",
  approval_risk_low: "Niedrig",
  approval_risk_medium: "Mittel",
  approval_risk_high: "Hoch",
  approval_risk_critical: "Kritisch",
  approval_stepup: "Zusätzliche Verifizierung erforderlich",
  approval_expires: "Läuft ab",
  approval_reason: "Grund (optional)",
  approval_approve: "Bestätigen und ausführen",
  approval_reject: "Ablehnen",
  approval_verify_stepup: "Verifizieren und ausführen",
  approval_failed: "Freigabe der Aktion fehlgeschlagen",
  challenge_expires_in: "Die Verifizierung läuft in {seconds} s ab",
  stepup_input_placeholder: "Verifizierungscode oder Assertion eingeben",
  client_tool_confirm: "{tool} ausführen?",
  client_tool_rejected: "Abgebrochen",
  client_tool_limit:
    "Der Assistent hat zu viele Aktionen in einem Zug verkettet. Bitten Sie um einen kleineren Schritt.",
};
