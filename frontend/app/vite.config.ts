/// <reference types="vitest/config" />
import { defineConfig, loadEnv } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The product API's origin: the build setting QUIVA_API_ORIGIN (the same value the shell's
// content security policy admits), the shipped origin when it is not given.
function apiOrigin(mode: string): string {
  const origin = loadEnv(mode, ".", "QUIVA_").QUIVA_API_ORIGIN || "https://api.quiva.bremtal.com";
  if (!/^https:\/\/[^/]+$/.test(origin)) throw new Error("QUIVA_API_ORIGIN must be an https origin without a path");
  return origin;
}

// The shell serves dist/ from its own scheme under a content security policy that admits only
// hashed scripts, so the build must emit every script as an external file.
export default defineConfig(({ mode }) => ({
  plugins: [react(), tailwindcss()],
  base: "/",
  define: { __QUIVA_API_ORIGIN__: JSON.stringify(apiOrigin(mode)) },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // A dynamic import's style sheets load ahead; its scripts do not: the web view does not reuse
    // a preloaded module for the import itself, so each chunk was fetched and compiled twice.
    modulePreload: {
      polyfill: false,
      resolveDependencies: (_file, deps) => deps.filter((dep) => dep.endsWith(".css")),
    },
    // One style sheet, loaded with the page: a chunk's own style sheet held its import up.
    cssCodeSplit: false,
    sourcemap: false,
    rollupOptions: {
      output: {
        // Font files keep their family name in the asset path (Geist-Variable-<hash>.woff2).
        assetFileNames: "assets/[name]-[hash][extname]",
      },
    },
  },
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["./src/test/setup.ts"],
    restoreMocks: true,
    // The suite runs beside the native tests and builds; a first render in jsdom took over
    // the 5 s default on a busy machine. A real hang still fails.
    testTimeout: 30_000,
  },
}));
