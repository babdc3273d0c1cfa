import sharp from "sharp";
import { beforeAll, describe, expect, it } from "vitest";
import { MAX_OFFER_PHOTOS, OFFER_PHOTO_MAX_BYTES } from "@quorvel/domain";
import { api, listOneCopy, baseUrl, signUp, type TestUser } from "./helpers";

let seller: TestUser;
let buyer: TestUser;
let jpeg: Buffer;

/** A real camera-style JPEG: 40×20 pixels, stored sideways with an orientation tag and a location. */
async function cameraJpeg(): Promise<Buffer> {
  return sharp({ create: { width: 40, height: 20, channels: 3, background: { r: 200, g: 30, b: 30 } } })
    .jpeg()
    .withMetadata({ orientation: 6, exif: { IFD3: { GPSLatitudeRef: "N", GPSLatitude: "14/1 35/1 0/1" } } })
    .toBuffer();
}

async function upload(token: string, offerId: string, files: Array<{ bytes: Buffer; type: string; name: string }>) {
  const form = new FormData();
  for (const f of files) form.append("photos", new Blob([f.bytes], { type: f.type }), f.name);
  const res = await fetch(`${baseUrl()}/v1/offers/${offerId}/photos`, {
    method: "POST",
    headers: { authorization: `Bearer ${token}` },
    body: form,
  });
  // biome-ignore lint/suspicious/noExplicitAny: answers are read field by field, as in helpers.ts
  return { status: res.status, body: (await res.json()) as any };
}

beforeAll(async () => {
  [seller, buyer] = await Promise.all([signUp(), signUp()]);
  jpeg = await cameraJpeg();
});

describe("offer photos", () => {
  it("stores a real JPEG upright and without its camera data, and serves it with its type", async () => {
    const offerId = await listOneCopy(seller);
    const res = await upload(seller.token, offerId, [{ bytes: jpeg, type: "image/jpeg", name: "front.jpg" }]);
    expect(res.status).toBe(201);
    expect(res.body.photos).toEqual([
      expect.objectContaining({ contentType: "image/jpeg", width: 20, height: 40, url: expect.any(String) }),
    ]);

    // Anyone may load the picture, with no session, as an image element does.
    const served = await fetch(`${baseUrl()}${res.body.photos[0].url}`);
    expect(served.status).toBe(200);
    expect(served.headers.get("content-type")).toBe("image/jpeg");
    expect(served.headers.get("x-content-type-options")).toBe("nosniff");
    const meta = await sharp(Buffer.from(await served.arrayBuffer())).metadata();
    expect(meta).toMatchObject({ format: "jpeg", width: 20, height: 40 });
    expect(meta.exif).toBeUndefined();

    const read = await api(`/v1/offers/${offerId}`, { token: buyer.token });
    expect(read.body.photos.map((p: { id: string }) => p.id)).toEqual([res.body.photos[0].id]);
  });

  it("refuses files that are not photos and keeps what was there", async () => {
    const offerId = await listOneCopy(seller);
    await upload(seller.token, offerId, [{ bytes: jpeg, type: "image/jpeg", name: "front.jpg" }]);
    const cases = [
      // A text file renamed to .jpg and sent as a JPEG: only decoding finds out.
      {
        file: { bytes: Buffer.from("%PDF-1.4 not a picture"), type: "image/jpeg", name: "card.jpg" },
        status: 400,
        code: "invalid_photo",
      },
      { file: { bytes: jpeg, type: "application/pdf", name: "card.pdf" }, status: 415, code: "unsupported_photo_type" },
      {
        file: { bytes: Buffer.alloc(OFFER_PHOTO_MAX_BYTES + 1), type: "image/jpeg", name: "huge.jpg" },
        status: 413,
        code: "payload_too_large",
      },
    ];
    for (const c of cases) {
      // A good photo beside the bad one is not kept either: the upload is one whole.
      const res = await upload(seller.token, offerId, [{ bytes: jpeg, type: "image/jpeg", name: "ok.jpg" }, c.file]);
      expect({ name: c.file.name, status: res.status, code: res.body.error?.code }).toEqual({
        name: c.file.name,
        status: c.status,
        code: c.code,
      });
    }
    const after = await api(`/v1/offers/${offerId}`);
    expect(after.body.photos).toHaveLength(1);
  });

  it("lets only the seller add, order and remove photos, up to the limit", async () => {
    const offerId = await listOneCopy(seller);
    const three = Array.from({ length: 3 }, (_, i) => ({ bytes: jpeg, type: "image/jpeg", name: `p${i}.jpg` }));
    expect((await upload(buyer.token, offerId, three)).status).toBe(403);
    const added = await upload(seller.token, offerId, three);
    const ids: string[] = added.body.photos.map((p: { id: string }) => p.id);

    const reversed = [...ids].reverse();
    expect(
      (
        await api(`/v1/offers/${offerId}/photos/order`, {
          method: "PATCH",
          token: buyer.token,
          body: { ids: reversed },
        })
      ).status,
    ).toBe(403);
    const missingOne = await api(`/v1/offers/${offerId}/photos/order`, {
      method: "PATCH",
      token: seller.token,
      body: { ids: reversed.slice(1) },
    });
    expect(missingOne.body.error.code).toBe("validation_failed");
    const ordered = await api(`/v1/offers/${offerId}/photos/order`, {
      method: "PATCH",
      token: seller.token,
      body: { ids: reversed },
    });
    expect(ordered.body.photos.map((p: { id: string }) => p.id)).toEqual(reversed);

    const url = ordered.body.photos[0].url;
    expect((await api(url, { method: "DELETE", token: buyer.token })).status).toBe(403);
    const removed = await api(url, { method: "DELETE", token: seller.token });
    expect(removed.body.photos.map((p: { id: string }) => p.id)).toEqual(reversed.slice(1));
    expect((await fetch(`${baseUrl()}${url}`)).status).toBe(404);

    // Two uploads at once may not pass the limit between them.
    const rest = MAX_OFFER_PHOTOS - 2;
    const batch = Array.from({ length: rest }, (_, i) => ({ bytes: jpeg, type: "image/jpeg", name: `b${i}.jpg` }));
    const both = await Promise.all([upload(seller.token, offerId, batch), upload(seller.token, offerId, batch)]);
    expect(both.map((r) => r.status).sort()).toEqual([201, 409]);
    expect(both.find((r) => r.status === 409)?.body.error.code).toBe("too_many_photos");
    expect((await api(`/v1/offers/${offerId}`)).body.photos).toHaveLength(MAX_OFFER_PHOTOS);
  });

  it("keeps the photos of a closed offer as they are", async () => {
    const offerId = await listOneCopy(seller);
    await api(`/v1/offers/${offerId}/close`, { token: seller.token, body: {} });
    const res = await upload(seller.token, offerId, [{ bytes: jpeg, type: "image/jpeg", name: "late.jpg" }]);
    expect(res.status).toBe(409);
  });
});
