import fs from "node:fs";
import path from "node:path";
import nodemailer, { type Transporter } from "nodemailer";
import type { FastifyBaseLogger } from "fastify";
import type { Config } from "../config";

export interface Mail {
  to: string;
  subject: string;
  text: string;
  /** The one link the mail is about, logged in development so it can be followed. */
  link?: string;
}

export interface Mailer {
  send(mail: Mail): Promise<void>;
}

/**
 * Sends through SMTP when a server is configured; otherwise writes each message as an .eml
 * file into the outbox folder of the data directory and logs its link, so that sign-up and
 * password reset can be completed on a development machine.
 */
export function createMailer(config: Config, log: FastifyBaseLogger): Mailer {
  const outbox = path.join(config.dataDir, "outbox");
  const transport: Transporter = config.smtpUrl
    ? nodemailer.createTransport(config.smtpUrl)
    : nodemailer.createTransport({ streamTransport: true, buffer: true, newline: "unix" });
  return {
    async send(mail) {
      const info = await transport.sendMail({
        from: config.mailFrom,
        to: mail.to,
        subject: mail.subject,
        text: mail.text,
      });
      if (config.smtpUrl) {
        log.info({ to: mail.to, subject: mail.subject }, "mail sent");
        return;
      }
      fs.mkdirSync(outbox, { recursive: true });
      const file = path.join(
        outbox,
        `${new Date().toISOString().replace(/[:.]/g, "-")}-${info.messageId.replace(/[^A-Za-z0-9]/g, "").slice(0, 24)}.eml`,
      );
      const tmp = `${file}.tmp`;
      fs.writeFileSync(tmp, info.message as Buffer);
      fs.renameSync(tmp, file);
      log.info({ to: mail.to, subject: mail.subject, file, link: mail.link }, "mail written to outbox");
    },
  };
}
