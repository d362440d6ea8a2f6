/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// The shell serves dist/ from its own scheme under a content security policy that admits only
// hashed scripts, so the build must emit every script as an external file.
export default defineConfig({
  plugins: [react(), tailwindcss()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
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
});
