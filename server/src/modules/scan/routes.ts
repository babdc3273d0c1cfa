import multipart from "@fastify/multipart";
import {
  barcodeBody,
  barcodeLookupAnswer,
  barcodeLookupQuery,
  SCAN_BATCH_MAX_IMAGES,
  SCAN_IMAGE_MAX_BYTES,
  type ScanResult,
  scanBatchAnswer,
  scanFeedbackBody,
  scanQuota,
  scanResult,
  scanSessionAnswer,
  scanSessionBody,
} from "@quorvel/domain";
import type { FastifyRequest } from "fastify";
import { z } from "zod";
import { requireUser } from "../../auth/session";
import type { AppContext } from "../../context";
import { ApiError } from "../../http/errors";
import type { App } from "../../http/schema";
import { BarcodeRepository } from "./barcodes";
import { Recognizer } from "./recognizer";
import { ScanRepository } from "./repository";

const signedIn = { access: requireUser };
const idParams = z.object({ id: z.string().max(64) });
const ocrLanguage = z.enum(["en", "ja"]);
const barcodeAnswer = z.object({
  id: z.string(),
  code: z.string(),
  itemId: z.string(),
  status: z.enum(["pending", "confirmed"]),
  confirmations: z.number().int().optional(),
});

/** The images of a multipart request (file fields `field`) and its optional `lang`. */
async function readImages(request: FastifyRequest, field: string): Promise<{ images: Buffer[]; lang?: string }> {
  if (!request.isMultipart()) throw new ApiError(400, "validation_failed", "send the images as multipart form data");
  const images: Buffer[] = [];
  let lang: string | undefined;
  for await (const part of request.parts()) {
    if (part.type === "file") {
      if (part.fieldname !== field) {
        await part.toBuffer();
        continue;
      }
      images.push(await part.toBuffer());
    } else if (part.fieldname === "lang") {
      const parsed = ocrLanguage.safeParse(part.value);
      if (!parsed.success) throw new ApiError(400, "validation_failed", "lang: en or ja");
      lang = parsed.data;
    }
  }
  if (!images.length) throw new ApiError(400, "validation_failed", `${field}: at least one image`);
  return { images, lang };
}

export function scanRoutes(app: App, ctx: AppContext): void {
  const scans = new ScanRepository(ctx.db);
  const barcodes = new BarcodeRepository(ctx.db);
  const recognizer = new Recognizer(ctx.db);

  /**
   * Recognises the images in order. The quota is taken up front for all of them; images past
   * the allowance are answered as limited, and undecodable images give their share back.
   */
  async function recognizeAll(userId: string, images: Buffer[], lang?: string) {
    const { granted } = await scans.take(userId, images.length);
    // The images of a batch are read side by side; the reader itself limits how many at once.
    const items: ScanResult[] = await Promise.all(
      images.map((image, i) =>
        i < granted ? recognizer.recognize(image, lang) : Promise.resolve<ScanResult>({ status: "limited" }),
      ),
    );
    const unspent = items.filter((item) => item.status === "error").length;
    const quota = await scans.giveBack(userId, unspent);
    return { items, quota };
  }

  app.register(async (scoped) => {
    await scoped.register(multipart, {
      limits: {
        fileSize: SCAN_IMAGE_MAX_BYTES,
        files: SCAN_BATCH_MAX_IMAGES,
        fields: 4,
        parts: SCAN_BATCH_MAX_IMAGES + 4,
      },
    });
    const typed: App = scoped.withTypeProvider();

    typed.post(
      "/v1/scan/batch",
      { config: signedIn, schema: { response: { 200: scanBatchAnswer } } },
      async (request) => {
        const user = requireUser(request);
        const { images, lang } = await readImages(request, "images");
        return recognizeAll(user.id, images, lang);
      },
    );

    typed.post(
      "/v1/scan",
      { config: signedIn, schema: { response: { 200: z.object({ result: scanResult, quota: scanQuota }) } } },
      async (request) => {
        const user = requireUser(request);
        const { images, lang } = await readImages(request, "image");
        if (images.length !== 1) throw new ApiError(400, "validation_failed", "image: exactly one image");
        const { items, quota } = await recognizeAll(user.id, images, lang);
        return { result: items[0]!, quota };
      },
    );
  });

  app.get("/v1/scan/quota", { config: signedIn, schema: { response: { 200: scanQuota } } }, (request) =>
    scans.quota(requireUser(request).id),
  );

  app.post(
    "/v1/scan/feedback",
    { config: signedIn, schema: { body: scanFeedbackBody, response: { 204: z.null() } } },
    async (request, reply) => {
      const { match, pickedItemId, correctItemId } = request.body;
      await scans.feedback(requireUser(request).id, match, pickedItemId, correctItemId);
      reply.status(204);
      return null;
    },
  );

  app.post(
    "/v1/scan/sessions",
    { config: signedIn, schema: { body: scanSessionBody, response: { 201: scanSessionAnswer } } },
    async (request, reply) => {
      const answer = await scans.addSession(requireUser(request).id, request.body);
      reply.status(201);
      return answer;
    },
  );

  app.get(
    "/v1/barcodes/lookup",
    { config: signedIn, schema: { querystring: barcodeLookupQuery, response: { 200: barcodeLookupAnswer } } },
    (request) => barcodes.lookup(requireUser(request).id, request.query.code),
  );

  app.post(
    "/v1/barcodes",
    { config: signedIn, schema: { body: barcodeBody, response: { 201: barcodeAnswer } } },
    async (request, reply) => {
      const answer = await barcodes.teach(requireUser(request).id, request.body.code, request.body.itemId);
      reply.status(201);
      return answer;
    },
  );

  app.post(
    "/v1/barcodes/:id/confirm",
    { config: signedIn, schema: { params: idParams, response: { 200: barcodeAnswer } } },
    (request) => barcodes.confirm(requireUser(request).id, request.params.id),
  );
}
