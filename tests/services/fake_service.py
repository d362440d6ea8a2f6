#!/usr/bin/env python3
"""A loopback stand-in for the maker's sign-in service, for the services tests.

Listens on 127.0.0.1 at a free port and prints the port on its first line. Endpoints:
  GET  /api/oauth/authorize?...&code_challenge=C&state=S  302 to quiva://auth/callback?code=K&state=S
  POST /api/auth/token  grant_type=authorization_code (the S256 check of code_verifier against the
       challenge of the code, once per code) or refresh_token (each refresh token works once and
       is replaced by a new one)
  POST /test/set  JSON {"claims": {...}, "give_refresh": bool, "refresh_status": int,
                  "refresh_override": the refresh token to give instead}
  GET  /test/log  the requests so far, one JSON object per line
  POST /test/redirect  302 to the token endpoint
Further endpoints (methods GET, POST, DELETE and OPTIONS) come from the modules in fake_routes/: each defines
register(routes, shared), adding entries routes[(METHOD, PATH)] = handler(request, url, query, raw);
a PATH ending in "/" matches every path below it. shared holds lock, log and settings.
Stops on SIGTERM or when its standard input closes.
"""
import base64
import hashlib
import http.server
import importlib.util
import json
import os
import secrets
import sys
import threading
import urllib.parse

lock = threading.Lock()
codes = {}  # code -> challenge
refresh_tokens = set()
log = []
settings = {"claims": {"sub": "u1", "email": "mario@example.it"}, "give_refresh": True,
            "refresh_status": 200}


routes = {}


def load_route_modules():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_routes")
    if not os.path.isdir(folder):
        return
    shared = {"lock": lock, "log": log, "settings": settings}
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".py") or name.startswith("_"):
            continue
        spec = importlib.util.spec_from_file_location("fake_routes_" + name[:-3],
                                                      os.path.join(folder, name))
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        module.register(routes, shared)


def find_route(method, path):
    if (method, path) in routes:
        return routes[(method, path)]
    best = None
    for (m, p), handler in routes.items():
        if m == method and p.endswith("/") and path.startswith(p):
            if best is None or len(p) > len(best[0]):
                best = (p, handler)
    return best[1] if best else None


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def access_token(claims):
    return "h." + b64url(json.dumps(claims).encode()) + "." + secrets.token_hex(4)


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, body, headers=()):
        data = json.dumps(body).encode() if not isinstance(body, bytes) else body
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def routed(self, method, raw):
        url = urllib.parse.urlsplit(self.path)
        handler = find_route(method, url.path)
        if handler is None:
            return False
        handler(self, url, dict(urllib.parse.parse_qsl(url.query)), raw)
        return True

    def do_OPTIONS(self):
        if not self.routed("OPTIONS", ""):
            self.reply(404, {"error": "not_found"})

    def do_DELETE(self):
        length = int(self.headers.get("Content-Length", "0"))
        if not self.routed("DELETE", self.rfile.read(length).decode()):
            self.reply(404, {"error": "not_found"})

    def do_GET(self):
        if self.routed("GET", ""):
            return
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        if url.path == "/api/oauth/authorize":
            code = secrets.token_hex(8)
            with lock:
                codes[code] = query.get("code_challenge", "")
                log.append({"path": url.path, "query": query})
            target = "quiva://auth/callback?" + urllib.parse.urlencode(
                {"code": code, "state": query.get("state", "")})
            self.reply(302, b"", [("Location", target)])
        elif url.path == "/test/log":
            with lock:
                self.reply(200, "\n".join(json.dumps(e) for e in log).encode())
        else:
            self.reply(404, {"error": "not_found"})

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        raw = self.rfile.read(length).decode()
        if self.routed("POST", raw):
            return
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/test/set":
            with lock:
                settings.update(json.loads(raw))
            self.reply(200, {})
            return
        if url.path == "/test/redirect":
            self.reply(302, b"", [("Location", "/api/auth/token")])
            return
        form = dict(urllib.parse.parse_qsl(raw, keep_blank_values=True))
        with lock:
            log.append({"path": url.path, "form": form})
            if url.path != "/api/auth/token" or form.get("client_id") != "quiva-desktop":
                self.reply(400, {"error": "invalid_request"})
                return
            grant = form.get("grant_type")
            if grant == "authorization_code":
                challenge = codes.pop(form.get("code", ""), None)
                verifier = form.get("code_verifier", "")
                if challenge is None or b64url(hashlib.sha256(verifier.encode()).digest()) != challenge \
                        or form.get("redirect_uri") != "quiva://auth/callback":
                    self.reply(400, {"error": "invalid_grant"})
                    return
            elif grant == "refresh_token":
                if settings["refresh_status"] != 200:
                    self.reply(settings["refresh_status"], {"error": "invalid_grant"})
                    return
                token = form.get("refresh_token", "")
                if token not in refresh_tokens:
                    self.reply(400, {"error": "invalid_grant", "reused": token})
                    return
                refresh_tokens.discard(token)
            else:
                self.reply(400, {"error": "unsupported_grant_type"})
                return
            body = {"access_token": access_token(settings["claims"]), "expires_in": 3600}
            if settings["give_refresh"]:
                new = "r-" + secrets.token_hex(8)
                refresh_tokens.add(new)
                body["refresh_token"] = new
            if "refresh_override" in settings:
                body["refresh_token"] = settings["refresh_override"]
        self.reply(200, body)


def main():
    load_route_modules()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()  # the test closes it to stop the server
    server.shutdown()


if __name__ == "__main__":
    main()
