#!/usr/bin/env python3
"""The real player on a loopback RTSP server (cvlc as nobody, RTP over UDP): colour on screen, the status datagram's
source, no password in the output, the time to the first picture. In isolate.sh only."""
import json, os, pathlib, shutil, socket, struct, subprocess, sys, tempfile, time  # noqa: E401

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "product"))
from support import (check, datagrams, element, failures, require_isolation, schedule, start_player, stop,  # noqa: E402
                     wait_for)

require_isolation("e2e_rtsp")

WORK = os.environ["PLAYER_TEST_TMP"]
SHARED = tempfile.mkdtemp(prefix="rtsp-clip.")  # readable by the server's user
os.chmod(SHARED, 0o755)
CLIP = os.path.join(SHARED, "red.mp4")
subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=red:s=640x360:r=25", "-t", "60", "-c:v",
                "libx264", "-g", "12", CLIP], check=True, timeout=60)
SOURCE = "rtsp://viewer:s3cret@127.0.0.1:8554/test"
status = datagrams(socket.AF_INET, ("0.0.0.0", 8001))
server = subprocess.Popen(["env", "HOME=" + SHARED, "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                           "cvlc", "-q", CLIP, "--sout", "#rtp{sdp=rtsp://127.0.0.1:8554/test}", "--run-time=120"])


def red_on_screen():
    shot = subprocess.run(["xwd", "-root", "-silent", "-display", os.environ["DISPLAY"]], capture_output=True,
                          check=True, timeout=20).stdout
    head = struct.unpack(">25I", shot[:100])
    at = head[0] + head[19] * 12 + 540 * head[12] + 960 * 4
    pixel = int.from_bytes(shot[at:at + 4], "little" if head[7] == 0 else "big")
    return (pixel >> 16) & 255 > 200 and (pixel >> 8) & 255 < 60 and pixel & 255 < 60


try:
    if check(wait_for(lambda: socket.socket().connect_ex(("127.0.0.1", 8554)) == 0, 15), "the RTSP server listens"):
        doc = os.path.join(WORK, "rtsp.json")
        pathlib.Path(doc).write_text(schedule([element("RtspStream", SOURCE, duration=30000),
                                               element("Image", "file:///nothing.png", duration=1000)], duration=60000))
        player = start_player(["--json=" + doc], WORK, dict(os.environ, QSG_RENDER_LOOP="basic"))
        try:
            if check(wait_for(lambda: status, 15), "a status datagram"):
                shown = time.monotonic()
                check(json.loads(status[0][1])["infos"]["source"] == SOURCE,
                      "it carries the source unchanged: %s" % status[0][1])
                check(wait_for(red_on_screen, 10),
                      "the stream's red on screen, %.2f s after the composition came on" % (time.monotonic() - shown))
        finally:
            stop(player)
        with open(os.path.join(WORK, "log")) as log:
            check("s3cret" not in log.read(), "the password appears in no line of the player's output")
finally:
    server.kill()
    shutil.rmtree(SHARED, ignore_errors=True)

sys.exit("%d check(s) failed; logs in %s" % (len(failures), WORK) if failures else 0)
