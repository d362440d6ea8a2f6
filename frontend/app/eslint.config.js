// Lint rules: typescript-eslint's recommended set and the React hooks rules, for the sources,
// tests, scripts and configs. The type check itself is `tsc --noEmit` (TypeScript 7, package
// "@typescript/native"); typescript-eslint parses with the TypeScript 6 API (package "typescript").
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["dist/", "node_modules/", "coverage/"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["src/**/*.{ts,tsx}"],
    languageOptions: { globals: globals.browser },
    plugins: { "react-hooks": reactHooks },
    rules: reactHooks.configs.recommended.rules,
  },
  {
    // The window frame reads the features; no feature reads the frame.
    files: ["src/**/*.{ts,tsx}"],
    ignores: ["src/features/layout/**", "src/App.tsx", "src/main.tsx"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            {
              group: ["**/features/layout", "**/features/layout/**", "**/layout/*"],
              message: "Features never import the window frame (features/layout/).",
            },
          ],
        },
      ],
    },
  },
  {
    files: ["scripts/**/*.mjs", "*.config.{js,ts}"],
    languageOptions: { globals: globals.node },
  },
);
